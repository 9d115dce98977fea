/*
 * Clears keepParsing when dsc::kEndComments arrives and lets the other keywords pass without
 * effect.
 */
#include "plugins/PSCommentParser.h"

AInputParser::AInputParser(std::istream& stream) : UPSCommentParser(stream) {}

AInputParser::~AInputParser() = default;

void AInputParser::handleComment(std::int32_t keyword) {
    if (keyword == dsc::kEndComments)
        keepParsing = false;
}
