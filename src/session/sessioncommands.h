#pragma once

#include <memory>

class BridgeCommands;
class ConsoleSession;
class LinkSender;

// The bridge commands a view sends: through the sender the view was given (tests record with
// one), else through the session's main link, made on first use.
class SessionCommands final
{
public:
    explicit SessionCommands(const ConsoleSession &session);
    ~SessionCommands();
    SessionCommands(const SessionCommands &) = delete;
    SessionCommands &operator=(const SessionCommands &) = delete;

    // nullptr goes back to the session's link.
    void setSender(LinkSender *sender);
    // nullptr while there is neither a given sender nor a link.
    BridgeCommands *get() const;

private:
    const ConsoleSession &m_session;
    mutable std::unique_ptr<LinkSender> m_ownSender;
    mutable std::unique_ptr<BridgeCommands> m_commands;
};
