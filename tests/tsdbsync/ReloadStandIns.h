// Test-only stand-ins of the change detection and the batched reload, so
// that the synchronisation run links and can be followed against the HG test
// peer. They ask the server through the real query classes and go when the
// real steps arrive.
#pragma once
