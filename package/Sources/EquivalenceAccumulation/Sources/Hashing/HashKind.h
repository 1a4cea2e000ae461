#pragma once
// What a digest is taken of.

#include <string_view>

namespace quorin {

enum class HashKind {
    exact,              // every byte of the file
    exactAudioContent,  // every byte of the audio payload, without tags and container headers
};

std::string_view hashKindName(HashKind kind);

}  // namespace quorin
