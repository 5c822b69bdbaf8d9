// glib names a member "signals", which Qt defines as a keyword: glib first.
#include <libsecret/secret.h>

#include "sync/secret_password.h"

// Ends in one of three ways: the password, a failure carrying the service's own message, or a
// failure saying that no item matches. The call waits for the service, so the calling thread is
// blocked meanwhile.
Result<QString> passwordFromSecretService(const QString &user)
{
    // Matches items of any schema with these attributes, as secret-tool stores them.
    static const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    // GLib requires an error pointer to be null before the call.
    GError *error = nullptr;
    // Kept in a variable so that the bytes behind constData outlive the lookup.
    const QByteArray name = user.toUtf8();
    // The attributes are name and value pairs, and the last nullptr ends the list.
    gchar *secret = secret_password_lookup_sync(&schema, nullptr, &error, "service", "orvane-sync", "user",
                                                name.constData(), nullptr);
    if (error) {
        // Copied out first, since the message goes away with the error.
        const QString why = QString::fromUtf8(error->message);
        g_error_free(error);
        return Failure{QStringLiteral("no password from the secret service: %1").arg(why)};
    }
    // Null without an error means that the lookup worked but found nothing.
    if (!secret)
        return Failure{
            QStringLiteral("no password for %1 in the secret service (store it with: secret-tool store "
                           "--label='Orvane sync' service orvane-sync user %1)")
                .arg(user)};
    QString password = QString::fromUtf8(secret);
    // The text was copied above; libsecret's own free function also clears the memory it releases.
    secret_password_free(secret);
    return password;
}
