// The audio layer's synthetic files serve the audio info tests too.
#include "platform/audio/tests/AudioFixtures.cpp"
