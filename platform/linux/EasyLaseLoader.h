#pragma once
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace lumivex {

// The EasyLase driver library named by the user, bound at run time: its five functions are
// resolved by name. open() gives nullptr and a reason when the library or a function is missing.
class EasyLaseLoader : public EasyLaseLibrary {
public:
    static std::unique_ptr<EasyLaseLoader> open(const std::string& path, std::string& error);
    ~EasyLaseLoader() override;

    int EasyLaseGetCardNum() override { return getCardNum_(); }
    int EasyLaseGetStatus(int* card) override { return getStatus_(card); }
    void EasyLaseWriteFrame(int* card, const uint8_t* buffer, int32_t bytes,
                            uint16_t rate) override {
        writeFrame_(card, buffer, bytes, rate);
    }
    void EasyLaseWriteTTL(int* card, uint16_t* ttl) override { writeTtl_(card, ttl); }
    void EasyLaseStop(int32_t* card) override { stop_(card); }

private:
    EasyLaseLoader() = default;
    void* handle_ = nullptr;
    int (*getCardNum_)() = nullptr;
    int (*getStatus_)(int*) = nullptr;
    int (*writeFrame_)(int*, const uint8_t*, int32_t, uint16_t) = nullptr;
    int (*writeTtl_)(int*, uint16_t*) = nullptr;
    int (*stop_)(int32_t*) = nullptr;
};

// Stands in when no converter library can be used: no card, never ready.
class MissingEasyLase : public EasyLaseLibrary {
public:
    int EasyLaseGetCardNum() override { return 0; }
    int EasyLaseGetStatus(int*) override { return 0; }
    void EasyLaseWriteFrame(int*, const uint8_t*, int32_t, uint16_t) override {}
    void EasyLaseWriteTTL(int*, uint16_t*) override {}
    void EasyLaseStop(int32_t*) override {}
};

}  // namespace lumivex
