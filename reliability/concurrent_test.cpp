// Concurrent use in shared mode (below).
