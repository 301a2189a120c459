#include "face/FaceAuthenticator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "base/Format.h"

namespace ojovela {

// The camera-queue side: the eye history, the face track and the frame step.
struct FaceAuthenticator::Worker {
    Worker(FaceEngine& engine, FaceAnalyzer::Timing& timing, const Clock& clock,
           const FaceStore& prints, MainQueue& mainQueue, WeakPtr<FaceAuthenticator> authenticator)
        : analyzer(engine, timing, clock),
          store(prints),
          main(mainQueue),
          owner(std::move(authenticator)) {}

    const FaceAnalyzer analyzer;
    const FaceStore& store;
    MainQueue& main;
    const WeakPtr<FaceAuthenticator> owner;

    // Camera queue only.
    bool running = false;
    std::uint64_t session = 0;
    double openBaseline = 0;
    // Every face frame's openness, for attention; the blink is judged on `track` alone.
    std::deque<double> openSamples;
    FaceTrack track;

    void begin(std::uint64_t newSession) {
        openBaseline = 0;
        openSamples.clear();
        track.reset();
        session = newSession;
        running = true;
    }

    void handleFrame(const Frame& frame) {
        if (!running) return;
        const Reading reading = read(frame);
        main.post(bindWeak(owner, [session = session, reading](FaceAuthenticator& self) {
            self.deliver(session, reading);
        }));
    }

    Reading read(const Frame& frame) {
        Reading reading;
        reading.kind = frame.kind;
        const auto sample = analyzer.analyze(frame, true);
        if (!sample) {
            track.lose();
            return reading;
        }

        const double openness = sample->eyeOpenness;
        if (openSamples.size() >= opennessHistory) openSamples.pop_front();
        openSamples.push_back(openness);
        std::vector<double> sorted(openSamples.begin(), openSamples.end());
        std::sort(sorted.begin(), sorted.end());
        openBaseline = sorted[3 * sorted.size() / 4];

        track.add(*sample, frame.timestamp);

        reading.face = true;
        reading.attentive = std::abs(sample->turn) < attentiveTurn &&
                            std::abs(sample->pitch) < attentivePitch &&
                            openness > attentiveOpenFraction * openBaseline;
        reading.blinked = track.blinked(frame.timestamp);
        reading.detail = "yaw " + fixed2(sample->yaw) + " pitch " + fixed2(sample->pitch) +
                         " giro " + fixed2(sample->turn) + " ojos " + fixed2(openness) + "/" +
                         fixed2(openBaseline);
        if (sample->print) {
            const float d = store.distance(*sample->print, frame.kind);
            reading.distance = d;
            reading.match = d < store.threshold(frame.kind);
            reading.print = std::move(sample->print);
        }
        return reading;
    }
};

FaceAuthenticator::FaceAuthenticator(Dispatcher& dispatcher, Log& log, CaptureSystem& capture,
                                     FaceEngine& engine, FaceAnalyzer::Timing& timing,
                                     const FaceStore& store)
    : main_(dispatcher.main()), engine_(engine), camera_(dispatcher, log, capture) {
    // Made here, once the factory (the last member) exists.
    worker_ = std::make_shared<Worker>(engine, timing, dispatcher.clock(), store, main_,
                                       weakFactory_.weakPtr());
    camera_.setOnFrame([weak = std::weak_ptr<Worker>(worker_)](const Frame& frame) {
        if (auto worker = weak.lock()) worker->handleFrame(frame);
    });
}

// The camera stops and releases its session as it goes.
FaceAuthenticator::~FaceAuthenticator() = default;

void FaceAuthenticator::start() {
    // The engine gets ready while the camera starts.
    engine_.prepare();
    running_ = true;
    const auto session = ++session_;
    camera_.queue().async([worker = worker_, session] { worker->begin(session); });
    camera_.start();
}

void FaceAuthenticator::stop() {
    running_ = false;
    camera_.queue().async([worker = worker_] { worker->running = false; });
    camera_.stop();
}

void FaceAuthenticator::deliver(std::uint64_t session, const Reading& reading) {
    // A reading analysed before `stop`, or for an earlier `start`, is dropped here.
    if (!running_ || session != session_) return;
    onReading(reading);
}

}  // namespace ojovela
