#include "base/Dispatch.h"

namespace ojovela {

namespace {
thread_local const Queue* currentQueue = nullptr;
}

const Queue* Queue::current() {
    return currentQueue;
}

Queue::CurrentScope::CurrentScope(const Queue* queue) : previous_(currentQueue) {
    currentQueue = queue;
}

Queue::CurrentScope::~CurrentScope() {
    currentQueue = previous_;
}

}  // namespace ojovela
