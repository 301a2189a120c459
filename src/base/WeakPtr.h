#pragma once

#include <memory>
#include <utility>

namespace ojovela {

template <class T>
class WeakPtrFactory;

// A pointer to an object that does not own it and turns null once the object's factory is
// destroyed. Copying, moving and destroying it are safe on any thread; `get` and the
// dereference operators only on the owner's thread, where the owner cannot go away
// between the check and the use.
template <class T>
class WeakPtr {
  public:
    WeakPtr() = default;

    T* get() const { return alive_.expired() ? nullptr : object_; }
    explicit operator bool() const { return get() != nullptr; }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }

  private:
    friend class WeakPtrFactory<T>;
    WeakPtr(std::weak_ptr<const void> alive, T* object)
        : alive_(std::move(alive)), object_(object) {}

    std::weak_ptr<const void> alive_;
    T* object_ = nullptr;
};

// Wraps `fn(object, args...)` into a callable that does nothing once `weak` is null; with no
// arguments it converts to a Task.
template <class T, class F>
auto bindWeak(WeakPtr<T> weak, F fn) {
    return [weak = std::move(weak), fn = std::move(fn)](auto&&... args) mutable {
        if (T* object = weak.get()) fn(*object, std::forward<decltype(args)>(args)...);
    };
}

// Hands out weak pointers to its owner. Make it the owner's last member: it is destroyed
// first, so pending work finds the owner gone before any other member is torn down. Lives
// and dies on the owner's thread.
template <class T>
class WeakPtrFactory {
  public:
    explicit WeakPtrFactory(T* owner) : owner_(owner), alive_(std::make_shared<char>()) {}
    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    WeakPtr<T> weakPtr() const { return WeakPtr<T>(alive_, owner_); }

    // A callable that runs `fn(owner, args...)` while the owner exists and does nothing
    // after. Run it on the owner's thread.
    template <class F>
    auto bind(F fn) const {
        return bindWeak(weakPtr(), std::move(fn));
    }

  private:
    T* const owner_;
    std::shared_ptr<const void> alive_;
};

}  // namespace ojovela
