// The audio layer's synthetic files serve the whole-scan audio tests too.
#include "platform/audio/tests/AudioFixtures.cpp"
