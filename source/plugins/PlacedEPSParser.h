// The EPS parser of the report: completes the item of a placed EPS from its
// DSC comments (colour space, size and resolution of its image data, DCS
// style, spot colours, the creating application) and copies an embedded ICC
// profile to a file of its own.
#pragma once

#include "plugins/PSCommentParser.h"
#include "utils/record/umessage.h"

#include <cstdint>
#include <string>

class BPlacedEPSParser : public UPSCommentParser {
  public:
    BPlacedEPSParser(std::istream& stream, umessage& item);
    ~BPlacedEPSParser() override;

  protected:
    void handleComment(std::int32_t keyword) override;
    void handleBodyToken(const std::string& token) override;
    void handlePlateFileEmbedded(const std::string& name, const std::string& kind,
                                 const std::string& location, const std::string& length) override;
    void handlePlateFileLocal(const std::string& name, const std::string& kind,
                              const std::string& location, const std::string& file) override;
    void handlePlateComment(std::int32_t keyword, const std::string& text) override;
    void readCreator() override;

  private:
    void readImageData();
    void extractIccProfile();

    umessage& item_;
    bool creatorReported_ = false;
    std::string profilePath_; // the profile file this parser wrote last
};
