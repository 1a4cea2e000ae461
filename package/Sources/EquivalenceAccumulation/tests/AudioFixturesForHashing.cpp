// The audio layer's synthetic files serve the audio digest tests too.
#include "platform/audio/tests/AudioFixtures.cpp"
