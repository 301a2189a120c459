#pragma once

#include <string>
#include <vector>

#include "windows/Permissions.h"
#include "windows/WindowPorts.h"

namespace ojovela::test {

class FakePermissions final : public SystemPermissions {
  public:
    bool cameraAllowed() override { return camera; }
    KeyPosting keyPosting() override { return posting; }
    std::string typingPath() override { return path; }

    bool camera = false;
    KeyPosting posting = KeyPosting::noXTest;
    std::string path;
};

class FakeAgent final : public AgentStatus {
  public:
    bool active() override { return loaded; }
    void activate() override {
        ++activations;
        loaded = installable;
    }

    bool loaded = false;
    bool installable = true;
    int activations = 0;
};

// Records the windows asked for, by name.
class RecordingOpener final : public WindowOpener {
  public:
    void openEnrollment(EnrollmentModel::Mode mode) override {
        opened.push_back(mode == EnrollmentModel::Mode::face ? "enrollment-face"
                                                             : "enrollment-glasses");
    }
    void openSettings() override { opened.push_back("settings"); }
    void openTest() override { opened.push_back("test"); }
    void openReport() override { opened.push_back("report"); }

    std::vector<std::string> opened;
};

}  // namespace ojovela::test
