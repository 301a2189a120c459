#include "platform/linux/face/HeadPose.h"

#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace ojovela::linux_platform {

std::optional<HeadAngles> estimateHeadPose(const PoseLandmarks& points, double imageWidth,
                                           double imageHeight) {
    // A generic head in the camera's own axes (x right, y down, z away from the camera),
    // nose tip at the origin, facing the camera; units are arbitrary (about 0.1 mm).
    static const std::vector<cv::Point3d> model{
        {0.0, 0.0, 0.0},          // nose tip
        {0.0, 330.0, 65.0},       // chin
        {-225.0, -170.0, 135.0},  // outer corner of the eye on the image's left
        {225.0, -170.0, 135.0},   // outer corner of the eye on the image's right
        {-150.0, 150.0, 125.0},   // mouth corner on the image's left
        {150.0, 150.0, 125.0},    // mouth corner on the image's right
    };
    const auto at = [](const std::array<double, 2>& p) { return cv::Point2d(p[0], p[1]); };
    const std::vector<cv::Point2d> image{at(points.noseTip),       at(points.chin),
                                         at(points.leftEyeCorner), at(points.rightEyeCorner),
                                         at(points.leftMouth),     at(points.rightMouth)};
    const double eyeSpan = std::hypot(points.rightEyeCorner[0] - points.leftEyeCorner[0],
                                      points.rightEyeCorner[1] - points.leftEyeCorner[1]);
    if (imageWidth <= 0 || imageHeight <= 0 || eyeSpan < 4) return std::nullopt;
    const cv::Matx33d camera(imageWidth, 0, imageWidth / 2, 0, imageWidth, imageHeight / 2, 0, 0,
                             1);
    try {
        // Start from a frontal head in front of the camera so the solver does not settle on
        // the mirror solution behind it.
        cv::Mat rvec = cv::Mat::zeros(3, 1, CV_64F);
        cv::Mat tvec = (cv::Mat_<double>(3, 1) << 0, 0, 5000);
        if (!cv::solvePnP(model, image, camera, cv::noArray(), rvec, tvec, true,
                          cv::SOLVEPNP_ITERATIVE))
            return std::nullopt;
        // Landmarks no head can take (a failed fit) leave the points far from the model's.
        std::vector<cv::Point2d> projected;
        cv::projectPoints(model, rvec, tvec, camera, cv::noArray(), projected);
        double error = 0;
        for (std::size_t i = 0; i < image.size(); ++i) error += cv::norm(projected[i] - image[i]);
        if (error / image.size() > 0.25 * eyeSpan) return std::nullopt;
        cv::Matx33d rotation;
        cv::Rodrigues(rvec, rotation);
        // The direction the face looks in (the model's -z axis, turned with the head), and the
        // direction from the face to the camera. A face off the image centre that looks at the
        // camera is turned towards it; measured against the line of sight it counts as frontal.
        const double fx = -rotation(0, 2), fy = -rotation(1, 2), fz = -rotation(2, 2);
        const double vx = -tvec.at<double>(0), vy = -tvec.at<double>(1), vz = -tvec.at<double>(2);
        HeadAngles angles;
        angles.yaw = std::atan2(fx, -fz) - std::atan2(vx, -vz);
        angles.pitch = std::atan2(-fy, std::hypot(fx, fz)) - std::atan2(-vy, std::hypot(vx, vz));
        if (!std::isfinite(angles.yaw) || !std::isfinite(angles.pitch) || tvec.at<double>(2) <= 0)
            return std::nullopt;
        return angles;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

}  // namespace ojovela::linux_platform
