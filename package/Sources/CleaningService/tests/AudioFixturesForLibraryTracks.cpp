// Tracks put back into a Music library must be files the audio layer reads.
#include "platform/audio/tests/AudioFixtures.cpp"
