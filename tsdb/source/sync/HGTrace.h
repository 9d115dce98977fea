// The trace file of one HG query attempt: the request (password masked) and
// the reply, in a new file of the desktop's "TS_TRACE" folder named by the
// local time. The file is created exclusively and readable by its owner only.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

class HGTraceFile {
  public:
    // Opens a trace file when on; without one the writes do nothing.
    explicit HGTraceFile(bool on);
    ~HGTraceFile();
    HGTraceFile(const HGTraceFile&) = delete;
    HGTraceFile& operator=(const HGTraceFile&) = delete;

    // "\n\n" title "\n", 42 "-", "\n", text, "\n".
    void writeSection(const char* title, const std::string& text);
    bool isOpen() const { return mFile != nullptr; }
    const std::string& path() const { return mPath; }

  private:
    std::FILE* mFile = nullptr;
    std::string mPath;
};

// The request body with every occurrence of the password replaced by
// asterisks.
std::string maskedHGBody(std::string body, const std::string& password);

// The trace file's base name for a local time: "YYYY-MM-DDTHH_MM_SS" and the
// zone ("Z", or the signed offset as "+HH_MM").
std::string hgTraceBaseName(std::time_t when);
