#pragma once

// Runs what this thread queued before now (a posted call, a zero-delay timer) and what that queues in
// turn, a few rounds deep. False when a round did not come round within `timeoutMs`.
bool runQueuedWork(int timeoutMs);
