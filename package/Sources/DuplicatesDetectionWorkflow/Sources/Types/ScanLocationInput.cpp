/*
 * Converts between bare URLs and scan location inputs, one element for one in the same order; the
 * way back to URLs drops filters and custom names, so a round trip does not restore them.
 */
#include "DuplicatesDetectionWorkflow/Sources/Types/ScanLocationInput.h"

namespace quorin {

std::vector<ScanLocationInput> scanLocationInputsFromURLs(const std::vector<FileUrl>& urls) {
    std::vector<ScanLocationInput> inputs;
    inputs.reserve(urls.size());
    for (const auto& url : urls) inputs.push_back(ScanLocationInput{url, {}, std::nullopt, std::nullopt});
    return inputs;
}

std::vector<FileUrl> urlsOfScanLocationInputs(const std::vector<ScanLocationInput>& inputs) {
    std::vector<FileUrl> urls;
    urls.reserve(inputs.size());
    for (const auto& input : inputs) urls.push_back(input.url);
    return urls;
}

}  // namespace quorin
