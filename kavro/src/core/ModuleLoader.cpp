/*
 * Finds functions in kavro-<name>.so modules, each opened on its first request. FindModuleFunction
 * keeps one handle per file in a process-wide map behind a mutex, and openModule searches the
 * running program's folder, then KAVRO_MODULE_FOLDER. dlsym runs on every call, so a missing
 * function is reported each time it is asked for.
 */
#include "core/ModuleLoader.h"

#include <kavro/LoadReport.h>

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace Kavro
{

namespace
{

std::string runningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Empty when /proc/self/exe cannot be read, and openModule then skips this folder.
    return error ? std::string() : program.parent_path().string();
}

// The module's file in the first folder that holds one, opened; null when none does.
void* openModule(const std::string& file, std::string& failure)
{
    for (const std::string& folder : {runningProgramFolder(), std::string(KAVRO_MODULE_FOLDER)})
    {
        if (folder.empty())
            continue;
        const std::string path = folder + "/" + file;
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        // The first folder holding the file decides: a dlopen failure there is returned rather
        // than trying the next folder.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        failure = dlerror();
        return nullptr;
    }
    failure = "no " + file + " beside the program or in " + KAVRO_MODULE_FOLDER;
    return nullptr;
}

} // namespace

void* FindModuleFunction(const char* module, const char* function)
{
    static std::mutex lock;
    static std::map<std::string, void*> opened;
    std::lock_guard guard(lock);
    const std::string file = std::string("kavro-") + module + ".so";
    auto entry = opened.find(file);
    if (entry == opened.end())
    {
        std::string failure;
        // A null handle is kept too, so a module that failed to open is neither opened nor
        // reported again.
        entry = opened.emplace(file, openModule(file, failure)).first;
        if (!entry->second)
            ReportFailure("the " + std::string(module) + " module", failure);
    }
    if (!entry->second)
        return nullptr;
    void* found = dlsym(entry->second, function);
    if (!found)
        ReportFailure("the " + std::string(module) + " module", std::string("it has no ") + function);
    return found;
}

} // namespace Kavro
