// The least a game does: frames of nothing, until the engine is told to stop.
while (true)
    Suspend();
