// The page renderer of the inspector's preview, as the application object
// sees it: one process-wide render worker, stopped first when the program
// ends. Until the preview is built there is no worker to stop.
#pragma once

class APDFLRenderer {
  public:
    // Stops and deletes the render worker; nothing when none runs.
    static void shutdownWorker();
};
