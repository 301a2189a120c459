#include "platform/linux/face/HeadPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>

namespace ojovela::linux_platform {
namespace {

// A head of other proportions than the fit's own model, turned by known angles and placed in
// the picture, projected with the same simple camera.
PoseLandmarks project(double yaw, double pitch, double centreX, double centreY) {
    const std::vector<cv::Point3d> head{{0, 0, 0},        {0, 350, 80},     {-235, -160, 140},
                                        {235, -160, 140}, {-140, 160, 120}, {140, 160, 120}};
    const double width = 1280, height = 720, depth = 6000;
    // Place the head on the ray through the wanted picture point, then turn it relative to
    // that ray: yaw about the vertical axis (nose to the picture's right when positive),
    // pitch about the horizontal one (nose up when positive).
    const cv::Vec3d ray((centreX - width / 2) / width, (centreY - height / 2) / width, 1);
    const cv::Vec3d position = ray / cv::norm(ray) * depth;
    const double rayYaw = std::atan2(-ray[0], 1.0),
                 rayPitch = std::atan2(ray[1], std::hypot(ray[0], 1.0));
    const double y = yaw + rayYaw, p = pitch + rayPitch;
    const cv::Matx33d turnY(std::cos(y), 0, -std::sin(y), 0, 1, 0, std::sin(y), 0, std::cos(y));
    const cv::Matx33d turnX(1, 0, 0, 0, std::cos(p), std::sin(p), 0, -std::sin(p), std::cos(p));
    const cv::Matx33d rotation = turnY * turnX;
    cv::Vec3d rvec;
    cv::Rodrigues(rotation, rvec);
    const cv::Matx33d camera(width, 0, width / 2, 0, width, height / 2, 0, 0, 1);
    std::vector<cv::Point2d> image;
    cv::projectPoints(head, rvec, cv::Vec3d(position), camera, cv::noArray(), image);
    auto at = [&](int i) { return std::array<double, 2>{image[i].x, image[i].y}; };
    return {at(0), at(1), at(2), at(3), at(4), at(5)};
}

TEST(HeadPoseTest, RecoversTurnsWithTheirSigns) {
    struct Case {
        const char* what;
        double yaw, pitch, x, y;
    };
    const std::vector<Case> cases = {
        {"frontal", 0, 0, 640, 360},
        {"nose to the right", 0.4, 0, 640, 360},
        {"nose to the left", -0.4, 0, 640, 360},
        {"looking up", 0, 0.3, 640, 360},
        {"looking down", 0, -0.3, 640, 360},
        {"both", 0.25, -0.2, 640, 360},
        {"frontal, high in the corner", 0, 0, 1100, 150},
        {"turned, low on the left", -0.3, 0.15, 200, 600},
    };
    for (const auto& c : cases) {
        const auto angles = estimateHeadPose(project(c.yaw, c.pitch, c.x, c.y), 1280, 720);
        ASSERT_TRUE(angles) << c.what;
        EXPECT_NEAR(angles->yaw, c.yaw, 0.08) << c.what;
        EXPECT_NEAR(angles->pitch, c.pitch, 0.08) << c.what;
    }
}

TEST(HeadPoseTest, DegenerateInputGivesNoAngles) {
    const std::array<double, 2> same{100, 100};
    EXPECT_FALSE(estimateHeadPose({same, same, same, same, same, same}, 1280, 720).has_value());
    EXPECT_FALSE(estimateHeadPose(project(0, 0, 640, 360), 0, 720).has_value());
}

}  // namespace
}  // namespace ojovela::linux_platform
