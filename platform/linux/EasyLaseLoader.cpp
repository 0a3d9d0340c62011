#include "platform/linux/EasyLaseLoader.h"

#include <dlfcn.h>

namespace lumivex {

std::unique_ptr<EasyLaseLoader> EasyLaseLoader::open(const std::string& path, std::string& error) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        error = "Cannot load the EasyLase library " + path + ": " + (e ? e : "unknown error");
        return nullptr;
    }
    std::unique_ptr<EasyLaseLoader> lib(new EasyLaseLoader());
    lib->handle_ = h;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
        if (!fn && error.empty())
            error = "The EasyLase library " + path + " has no function " + name;
    };
    error.clear();
    bind(lib->getCardNum_, "EasyLaseGetCardNum");
    bind(lib->getStatus_, "EasyLaseGetStatus");
    bind(lib->writeFrame_, "EasyLaseWriteFrame");
    bind(lib->writeTtl_, "EasyLaseWriteTTL");
    bind(lib->stop_, "EasyLaseStop");
    if (!error.empty()) return nullptr;  // the destructor closes the library
    return lib;
}

EasyLaseLoader::~EasyLaseLoader() {
    if (handle_) ::dlclose(handle_);
}

}  // namespace lumivex
