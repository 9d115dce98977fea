#include "pdfInspector/AbstractRenderer.h"
