// Converts face-api's TensorFlow.js weights of dlib's ResNet face recogniser into the dlib
// network file the face engine loads. Run once, by the build.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/linux/face/RecognitionNet.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "uso: ojovela-face-model MANIFIESTO.json SALIDA.dat [DIVISOR]\n";
        return 2;
    }
    const double divisor = argc == 4 ? std::atof(argv[3]) : 256.0;
    const auto error =
        ojovela::linux_platform::RecognitionNet::convertTfjs(argv[1], argv[2], divisor);
    if (!error.empty()) {
        std::cerr << "ojovela-face-model: " << error << "\n";
        return 1;
    }
    return 0;
}
