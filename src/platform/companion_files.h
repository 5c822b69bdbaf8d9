#pragma once

#include <QString>

// Where the companion programs (the reminder service, the sync) keep their
// settings and what they remember between runs, after the XDG base folders.

// `$XDG_CONFIG_HOME/orvane/<name>` (else `~/.config/orvane/<name>`).
QString companionSettingsPath(const QString &name);

// `$XDG_STATE_HOME/orvane` (else `~/.local/state/orvane`).
QString companionStateFolder();

// `<companionStateFolder()>/<kind>-<id>.<suffix>`, where the id is drawn from
// the schedule file's absolute path, so that each schedule has its own.
QString companionStatePath(const QString &schedulePath, const QString &kind, const QString &suffix);
