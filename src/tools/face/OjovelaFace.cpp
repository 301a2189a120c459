// ojovela-face: analyses photos with the application's face analyzer and engine.
#include <iostream>
#include <string>
#include <vector>

#include "tools/face/FaceCommand.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return ojovela::linux_platform::runFaceCommand(
        arguments, ojovela::linux_platform::FaceModels::defaults(), std::cout, std::cerr);
}
