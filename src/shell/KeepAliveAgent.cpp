#include "shell/KeepAliveAgent.h"

#include <cerrno>
#include <system_error>

#include "base/AtomicFile.h"

namespace ojovela {

namespace {

// Why a write failed, in the words of the log.
std::string systemErrorText(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "permiso denegado";
        case EROFS:
            return "sistema de archivos de solo lectura";
        case ENOSPC:
            return "no queda espacio en el dispositivo";
        case EDQUOT:
            return "cuota de disco superada";
        case ENOENT:
            return "no existe el archivo o el directorio";
        case ENOTDIR:
            return "una parte de la ruta no es un directorio";
        case EISDIR:
            return "es un directorio";
        case ENAMETOOLONG:
            return "nombre de archivo demasiado largo";
        case EIO:
            return "error de entrada/salida";
        default:
            return "error del sistema " + std::to_string(error);
    }
}

}  // namespace

KeepAliveAgent::KeepAliveAgent(JobRunner& runner, const JobDescription& job, AgentHost& host,
                               Log& log, AgentProgram program)
    : runner_(runner), job_(job), host_(host), log_(log), program_(std::move(program)) {}

void KeepAliveAgent::install() {
    host_.removeLegacy();
    if (host_.translocated(program_)) {
        log_.log("agente: la app no está en Aplicaciones; no se instala");
        return;
    }
    const auto data = job_.serialise(program_);
    if (!data) return;
    const bool wasLoaded = isLoaded();
    const auto file = job_.file();
    if (readWholeFile(file) == *data) {
        if (!wasLoaded) bootstrap();
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    if (!writeFileAtomically(file, *data, std::filesystem::perms(0644))) {
        const int error = errno;
        log_.log("agente: no se pudo escribir: " + systemErrorText(error));
        return;
    }
    if (wasLoaded) runner_.bootout(label);
    bootstrap();
}

bool KeepAliveAgent::isLoaded() {
    return runner_.print(label) == 0;
}

void KeepAliveAgent::bootout() {
    runner_.bootout(label);
}

void KeepAliveAgent::bootstrap() {
    const int status = runner_.bootstrap(label, job_.file());
    log_.log("agente: cargado (" +
             (status == 0 ? std::string("bien") : "error " + std::to_string(status)) + ")");
}

}  // namespace ojovela
