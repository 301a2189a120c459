#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/face/DlibFaceEngine.h"

namespace ojovela::linux_platform {

// The `ojovela-face` command line, through the same analyzer and engine as the application:
//   ojovela-face analyze IMAGE...   one JSON line per usable face: file, box, turn, tilt, yaw,
//                                   pitch, eyeOpenness, print (null without the model)
//   ojovela-face info               the models, the match profile and the match threshold
//   ojovela-face watch --camera-file=PATH [--camera-file-rate=N] [--frames=N]
//                                   plays the files as a camera to the face authenticator, as
//                                   the lock screen's scan would see them: one JSON line per
//                                   reading (face, attentive, blinked, match, distance, detail),
//                                   then a summary. The store is enrolled from the first face
//                                   seen, so "match" says whether the source passes as its own
//                                   owner, and the summary whether attention (and a blink) would
//                                   have let it through: two consecutive matching, attentive
//                                   readings. Stops after N readings (15 by default).
//   ojovela-face enroll [--store=FOLDER] IMAGE...
//                                   enrolls the user from photos without the window: writes
//                                   "faceprints.json" in the user's data folder (or FOLDER)
//                                   through the same engine, and prints one JSON line (images,
//                                   prints, store); refuses, writing nothing, when an image
//                                   does not hold exactly one usable face.
// Images are analysed at their own size. Returns the exit status: 0, 1 when an image or the
// source could not be read, 2 for a wrong command line.
int runFaceCommand(const std::vector<std::string>& arguments, const FaceModels& models,
                   std::ostream& out, std::ostream& err);

}  // namespace ojovela::linux_platform
