#include "platform/sim/HeadScript.h"

#include <cmath>
#include <numbers>

namespace ojovela::sim {

namespace {
constexpr double tiltScale = 2.2;  // the enrollment ring's weight of tilt against turn
}

HeadScript& HeadScript::from(FacePose pose) {
    pose_ = std::move(pose);
    return *this;
}

HeadScript& HeadScript::print(std::optional<FacePrint> print) {
    pose_.print = std::move(print);
    return *this;
}

HeadScript& HeadScript::eyes(double openness) {
    pose_.eyeOpenness = openness;
    return *this;
}

HeadScript& HeadScript::pitch(std::optional<double> radians) {
    pose_.pitch = radians;
    return *this;
}

HeadScript& HeadScript::shot(double seconds, Shot shot) {
    moves_.push_back({seconds, std::move(shot)});
    total_ += seconds;
    return *this;
}

HeadScript& HeadScript::hold(double seconds) {
    return shot(seconds, [pose = pose_](double) { return Scene{{pose}}; });
}

HeadScript& HeadScript::still(double seconds) {
    pose_.turn = 0;
    pose_.tilt = FacePose::restingTilt;
    return hold(seconds);
}

void HeadScript::aim(FacePose& pose, double degrees, double magnitude, double restingTilt) {
    const double radians = degrees * std::numbers::pi / 180;
    const double x = magnitude * std::sin(radians);
    const double y = magnitude * std::cos(radians);
    pose.turn = -x;
    pose.tilt = restingTilt - y / tiltScale;
}

HeadScript& HeadScript::look(double degrees, double magnitude, double seconds) {
    aim(pose_, degrees, magnitude);
    return hold(seconds);
}

HeadScript& HeadScript::circle(double seconds, double fromDegrees, double toDegrees,
                               double magnitude) {
    shot(seconds, [pose = pose_, fromDegrees, toDegrees, magnitude](double phase) {
        FacePose moved = pose;
        aim(moved, fromDegrees + (toDegrees - fromDegrees) * phase, magnitude);
        return Scene{{moved}};
    });
    aim(pose_, toDegrees, magnitude);
    return *this;
}

HeadScript& HeadScript::away(double seconds) {
    return shot(seconds, [](double) { return Scene{}; });
}

HeadScript& HeadScript::with(std::vector<FacePose> others, double seconds) {
    Scene scene{{pose_}};
    scene.faces.insert(scene.faces.end(), others.begin(), others.end());
    return shot(seconds, [scene](double) { return scene; });
}

HeadScript& HeadScript::failing(double seconds) {
    return shot(seconds, [](double) {
        Scene scene;
        scene.detectionFails = true;
        return scene;
    });
}

Scene HeadScript::sceneAt(double seconds) const {
    if (moves_.empty()) return {};
    double start = 0;
    for (const auto& move : moves_) {
        if (seconds < start + move.seconds) {
            const double phase =
                move.seconds > 0 ? std::max(0.0, seconds - start) / move.seconds : 0;
            return move.shot(phase);
        }
        start += move.seconds;
    }
    return moves_.back().shot(1);
}

FaceLandmarks landmarksFor(const FacePose& pose, int frameWidth, int frameHeight) {
    // Proportions of an average face inside its detection box.
    const double bx = pose.box.x * frameWidth, by = pose.box.y * frameHeight;
    const double bw = pose.box.width * frameWidth, bh = pose.box.height * frameHeight;
    const double centreX = bx + bw * 0.5;
    const double eyeY = by + bh * 0.62;
    const double eyeDistance = bw * 0.42;
    const double mouthDrop = bh * 0.42;
    const double eyeWidth = bw * 0.16;

    const Point left{centreX - eyeDistance * 0.5, eyeY};
    const Point right{centreX + eyeDistance * 0.5, eyeY};
    const Point nose{centreX + pose.turn * eyeDistance, eyeY - pose.tilt * mouthDrop};
    const Point mouth{centreX, eyeY - mouthDrop};

    // Outlines symmetric about their centre, so that their centroid is that centre.
    auto eye = [&](Point c) {
        const double w = eyeWidth, h = eyeWidth * pose.eyeOpenness;
        return std::vector<Point>{{c.x - w / 2, c.y},         {c.x - w / 4, c.y + h / 2},
                                  {c.x + w / 4, c.y + h / 2}, {c.x + w / 2, c.y},
                                  {c.x + w / 4, c.y - h / 2}, {c.x - w / 4, c.y - h / 2}};
    };
    auto diamond = [](Point c, double halfWidth, double halfHeight) {
        return std::vector<Point>{{c.x, c.y + halfHeight},
                                  {c.x + halfWidth, c.y},
                                  {c.x, c.y - halfHeight},
                                  {c.x - halfWidth, c.y}};
    };

    FaceLandmarks marks;
    // The person's left eye is on the right of an unmirrored picture.
    marks.leftEye = eye(right);
    marks.rightEye = eye(left);
    if (pose.noseFound) marks.nose = diamond(nose, bw * 0.08, bh * 0.12);
    marks.outerLips = diamond(mouth, bw * 0.2, bh * 0.06);
    return marks;
}

}  // namespace ojovela::sim
