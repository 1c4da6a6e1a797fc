/*
 * Holds the BridgeCommands a view uses, built either on a sender given through setSender or, on
 * first use, on a sender it makes over the session's link. get() is const but fills the mutable
 * members on its first call.
 */
#include "session/sessioncommands.h"

#include "link/outbound.h"
#include "session/consolesession.h"

SessionCommands::SessionCommands(const ConsoleSession &session) : m_session(session) {}

SessionCommands::~SessionCommands() = default;

void SessionCommands::setSender(LinkSender *sender)
{
    // m_commands is reset before m_ownSender because it may have been built on that sender.
    m_commands.reset();
    m_ownSender.reset();
    if (sender)
        m_commands = std::make_unique<BridgeCommands>(*sender);
}

BridgeCommands *SessionCommands::get() const
{
    if (!m_commands && m_session.link()) {
        m_ownSender = std::make_unique<BridgeLinkSender>(*m_session.link());
        m_commands = std::make_unique<BridgeCommands>(*m_ownSender);
    }
    return m_commands.get();
}
