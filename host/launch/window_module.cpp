/*
 * Finds the shared library that holds the window display, loads it and asks its entry function for
 * a host. Each step that fails ends the load with a null host and its own error text, so the
 * caller can tell a missing module from one that would not load or open.
 */
#include "host/launch/window_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "host/launch/environment.h"
#include "host/window/module.h"

namespace host {
namespace {

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string FindWindowModule() {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) {
    return {};
  }
  // VORTELLE_WINDOW_MODULE_DIR: the module's folder relative to the
  // programs' folder, as installed (e.g. "../lib/vortelle").
  for (const std::string& candidate :
       {folder + "/" + kWindowModuleFile,
        folder + "/" VORTELLE_WINDOW_MODULE_DIR "/" + kWindowModuleFile}) {
    // The order decides: a module beside the program wins over the installed one.
    if (IsFile(candidate)) {
      return candidate;
    }
  }
  return {};
}

std::unique_ptr<pc::Host> LoadWindowHost(const pc::Settings& settings, std::string* error) {
  const std::string path = FindWindowModule();
  if (path.empty()) {
    *error = std::string("this installation has no window display (") + kWindowModuleFile +
             " is not beside the program nor in " VORTELLE_WINDOW_MODULE_DIR ")";
    return nullptr;
  }
  // Loaded for good: the host's code lives in the module until the
  // process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // dlerror may return null, and a std::string cannot be built from that; the path stands in.
    const char* why = dlerror();
    *error = "cannot load the window display: " + std::string(why != nullptr ? why : path);
    return nullptr;
  }
  const auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, kWindowModuleEntry));
  if (entry == nullptr) {
    *error = "cannot load the window display: " + path + " has no " + kWindowModuleEntry;
    return nullptr;
  }
  std::string why;
  // The entry function returns a raw pointer, owned from here on by the unique_ptr; null means
  // failure, with the reason in why.
  std::unique_ptr<pc::Host> window(entry(&settings, &why));
  if (!window) {
    *error = "cannot open the window: " + why;
  }
  return window;
}

}  // namespace host
