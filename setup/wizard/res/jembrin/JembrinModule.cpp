// Jembrin.dll holds resources only; it runs no code of its own.
