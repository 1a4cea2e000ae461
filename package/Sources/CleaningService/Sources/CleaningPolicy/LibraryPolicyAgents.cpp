// The library policies' agents: fetched before a group is worked through and handed back after.

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"
#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"

namespace quorin {

namespace {

// Blocks the task's thread until the provider has answered: the agent, or none when it refused.
template <typename Agent>
std::shared_ptr<Agent> receivedLibraryAgent(const std::shared_ptr<ApplicationAgentProvider<Agent>>& provider, const FileUrl& library,
                                            AppAgentAction action, const CleaningContext& context) {
    if (!provider) return nullptr;
    auto canContinue = context.canContinueBlock();
    auto answer = provider->applicationAgent(library, action, [canContinue] { return !canContinue || canContinue(); }).wait();
    return answer.ok() ? answer.value() : nullptr;
}

// Once per agent received: the context's field is emptied as the agent goes back.
template <typename Agent>
void handBackLibraryAgent(const std::shared_ptr<ApplicationAgentProvider<Agent>>& provider, std::shared_ptr<Agent> agent) {
    if (agent && provider) provider->didFinishUsingApplicationAgent(agent);
}

}  // namespace

void ITunesCleaningPolicy::prepare(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction action) const {
    if (!provider) return;
    context.setITunesAgent(receivedLibraryAgent(provider->iTunesAgentProvider(), urlOfLibrary(), action, context));
}

void ITunesCleaningPolicy::tearDown(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction) const {
    auto agent = context.iTunesAgent();
    context.setITunesAgent(nullptr);
    if (provider) handBackLibraryAgent(provider->iTunesAgentProvider(), std::move(agent));
}

void PhotosCleaningPolicy::prepare(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction action) const {
    if (!provider) return;
    context.setPhotosAgent(receivedLibraryAgent(provider->photosAgentProvider(), urlOfLibrary(), action, context));
}

void PhotosCleaningPolicy::tearDown(CleaningContext& context, AppAgentsProvider* provider, AppAgentAction) const {
    auto agent = context.photosAgent();
    context.setPhotosAgent(nullptr);
    if (provider) handBackLibraryAgent(provider->photosAgentProvider(), std::move(agent));
}

}  // namespace quorin
