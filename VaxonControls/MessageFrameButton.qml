// A message frame for rows and options that carry content of their own.
MessageFrame {
    hoverEnabled: settings.isDesktopApp
}
