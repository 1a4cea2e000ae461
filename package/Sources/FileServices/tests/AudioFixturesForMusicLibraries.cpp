// The audio layer's synthetic files serve the Music library tests too.
#include "platform/audio/tests/AudioFixtures.cpp"
