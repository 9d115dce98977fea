// The free-standing elements whose description (LPdfElement::GetDescription)
// named them by identity ("#" and a number). A description can come back as
// text later (FetchDescribedElement); the identity is looked up here, so an
// identity that names no live element is refused instead of being used.
#pragma once

#include <cstdint>

class LPdfElement;

// The identity written for inElement; registers it until it is destroyed.
uint64_t PdfRegisterDescribed(LPdfElement* inElement);
// Called by the destructor of a registered element.
void PdfForgetDescribed(const LPdfElement* inElement);
// The live element with that identity, or null.
LPdfElement* PdfFindDescribed(uint64_t inIdentity);
