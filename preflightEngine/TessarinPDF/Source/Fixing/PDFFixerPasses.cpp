// The page, spread and output-intent passes. Not built yet: they change
// nothing.
#include "Fixing/PDFFixer.h"

void PDFFixer::FixPages() {}
void PDFFixer::FixSpreads() {}
void PDFFixer::FixOutputIntents() {}
bool PDFFixer::AddPDFXOutputIntent() {
    return false;
}
