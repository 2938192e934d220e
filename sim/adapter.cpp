// The entry points of the simulated adapter.
