/*
 * One busy flag, shared with the queued task, decides whether a frame goes through.
 */
#include "platform/linux/face/FrameOutput.h"

namespace ojovela::linux_platform {

FrameOutput::FrameOutput(std::shared_ptr<Queue> queue, FrameSink sink)
    : state_(std::make_shared<State>()) {
    state_->queue = std::move(queue);
    state_->sink = std::move(sink);
}

bool FrameOutput::ready() const {
    return !state_->busy.load(std::memory_order_acquire);
}

bool FrameOutput::offer(Frame frame) {
    if (!state_->queue || !state_->sink) return false;
    // Tests and claims the flag in one step, so two threads cannot both queue a frame.
    if (state_->busy.exchange(true, std::memory_order_acq_rel)) return false;
    // The task shares ownership of the state, so it may outlive this object.
    state_->queue->async([state = state_, frame = std::move(frame)] {
        state->sink(frame);
        state->busy.store(false, std::memory_order_release);
    });
    return true;
}

}  // namespace ojovela::linux_platform
