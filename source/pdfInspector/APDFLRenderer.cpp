#include "pdfInspector/APDFLRenderer.h"

void APDFLRenderer::shutdownWorker() {}
