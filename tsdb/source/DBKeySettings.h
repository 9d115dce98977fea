// The keys of the database files, in one place: the page-codec key text and
// its constant (the database file's page pad), and the 32-byte table of the
// shared file's encoded copy. Each is a per-user setting with a built-in
// default; every workstation that shares a database must use the same
// values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct DBKeySettings {
    // Settings names.
    static constexpr const char* kPageKeyName = "DBPageKey";
    static constexpr const char* kPageConstantName = "DBPageKeyConstant";
    static constexpr const char* kMirrorKeyName = "DBMirrorKey";
    // Bytes of the key text the page pad is made of.
    static constexpr std::size_t kPageKeyLength = 12;

    std::string pageKeyText;
    uint8_t pageKeyConstant = 0;
    // 31 printable characters and a zero byte.
    std::array<unsigned char, 32> mirrorKey{};

    // The built-in values.
    static DBKeySettings defaults();
    // The settings, each replaced by its default when missing or unusable
    // (a key text of fewer than 12 bytes or giving a zero pad byte, a
    // constant outside 1..255, a table that is not 31 printable characters).
    static DBKeySettings load();

    // The page pad of these settings.
    std::string pagePad() const;
    bool pageKeyUsable() const;
};
