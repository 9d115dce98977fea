// All classes of the element tree at once.
#pragma once

#include "Element/LPdfArray.h"
#include "Element/LPdfContainer.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfElement.h"
#include "Element/LPdfObject.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/LPdfString.h"
#include "Element/TPdfElement.h"
