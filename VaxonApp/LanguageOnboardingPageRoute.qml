import QtQuick

// The window's "languageOnboardingPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
LanguageOnboarding {
    onContinueClicked: {
        settings.languageOnboardingCompleted = true
        main.pushLicenceOrPairing()
    }
}
