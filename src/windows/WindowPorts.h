#pragma once

#include "enrollment/EnrollmentModel.h"

namespace ojovela {

// Opens the other windows; the application's window code implements it. Main thread only.
class WindowOpener {
  public:
    virtual ~WindowOpener() = default;
    virtual void openEnrollment(EnrollmentModel::Mode mode) = 0;
    virtual void openSettings() = 0;
    virtual void openTest() = 0;
    virtual void openReport() = 0;
};

// The keep-alive agent as the settings window sees it. Main thread only.
class AgentStatus {
  public:
    virtual ~AgentStatus() = default;
    // The agent is installed and loaded.
    virtual bool active() = 0;
    // Installs and loads it; a failure is the agent's to log.
    virtual void activate() = 0;
};

}  // namespace ojovela
