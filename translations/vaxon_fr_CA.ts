<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>SystemTrayController</name>
    <message>
        <source>Bring back</source>
        <translation>Ramener</translation>
    </message>
    <message>
        <source>Vaxon</source>
        <translation>Vaxon</translation>
    </message>
    <message>
        <source>Application is running in background</source>
        <translation>L'application fonctionne en arrière-plan</translation>
    </message>
    <message>
        <source>Vaxon Application</source>
        <translation>Application Vaxon</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Afficher</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Passkey over Bluetooth</source>
        <translation>Clé d'accès par Bluetooth</translation>
    </message>
    <message>
        <source>Passkey over NFC</source>
        <translation>Clé d'accès par NFC</translation>
    </message>
    <message>
        <source>HID over Bluetooth</source>
        <translation>HID par Bluetooth</translation>
    </message>
    <message>
        <source>HID over NFC</source>
        <translation>HID par NFC</translation>
    </message>
    <message>
        <source>Browser over FIDO</source>
        <translation>Navigateur par FIDO</translation>
    </message>
    <message>
        <source>HID over FIDO</source>
        <translation>HID par FIDO</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>Welcome to</source>
        <translation>Bienvenue sur</translation>
    </message>
</context>
<context>
    <name>EulaPage</name>
    <message>
        <source>Required agreement</source>
        <translation>Entente requise</translation>
    </message>
    <message>
        <source>Please read and accept before the setup</source>
        <translation>Veuillez lire et accepter avant la configuration</translation>
    </message>
    <message>
        <source>Read more</source>
        <translation>En savoir plus</translation>
    </message>
    <message>
        <source>Back to top</source>
        <translation>Retour en haut</translation>
    </message>
    <message>
        <source>I know and accept the &lt;a href=&quot;%1&quot;&gt;Vaxon Ring Mobile Application End User License Agreement&lt;/a&gt;</source>
        <translation>Je connais et j'accepte le &lt;a href=&quot;%1&quot;&gt;Contrat de licence d'utilisateur final de l'application mobile Vaxon Ring&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>Device</source>
        <translation>Appareil</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Assistance</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
</context>
<context>
    <name>HomePageRingTab</name>
    <message>
        <source>Device update available</source>
        <translation>Mise à jour de l'appareil disponible</translation>
    </message>
    <message>
        <source>For the best experience, please update the firmware on your Vaxon device.</source>
        <translation>Pour une expérience optimale, veuillez mettre à jour le micrologiciel de votre appareil Vaxon.</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Vérifier les mises à jour</translation>
    </message>
    <message>
        <source>Vaxon Ring</source>
        <translation>Vaxon Ring</translation>
    </message>
    <message>
        <source>Vaxon Orvalet</source>
        <translation>Vaxon Orvalet</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>Charging</source>
        <translation>Chargement</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Connect your device to a charge cable or tap the fingerprint sensor once to view battery levels in the app.</source>
        <translation>Branchez votre appareil à un câble de charge ou appuyez une fois sur le capteur d'empreintes digitales pour afficher les niveaux de batterie dans l'application.</translation>
    </message>
    <message>
        <source>Last sync: %1</source>
        <translation>Dernière synchronisation : %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;Learn more&lt;/b&gt;</source>
        <translation>&lt;b&gt;En savoir plus&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Quick tips</source>
        <translation>Conseils rapides</translation>
    </message>
    <message>
        <source>How do I start using my device?</source>
        <translation>Comment commencer à utiliser mon appareil ?</translation>
    </message>
    <message>
        <source>What do my device LEDs mean?</source>
        <translation>Que signifient les DEL de mon appareil ?</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Détails</translation>
    </message>
    <message>
        <source>Saved fingerprints</source>
        <translation>Empreintes numériques enregistrées</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Version du micrologiciel</translation>
    </message>
    <message>
        <source>FIDO Applet version</source>
        <translation>Version de l'applet FIDO</translation>
    </message>
    <message>
        <source>Bootloader version</source>
        <translation>Version du chargeur de démarrage</translation>
    </message>
    <message>
        <source>Hardware revision</source>
        <translation>Révision du matériel</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Unpair the device</source>
        <translation>Dissocier l'appareil</translation>
    </message>
    <message>
        <source>Factory reset</source>
        <translation>Réinitialisation d'usine</translation>
    </message>
    <message>
        <source>Unselected</source>
        <translation>Non sélectionné</translation>
    </message>
</context>
<context>
    <name>UnpairRingPopup</name>
    <message>
        <source>Unpair your device</source>
        <translation>Désappariez votre appareil</translation>
    </message>
    <message>
        <source>Are you sure you want to unpair your device?</source>
        <translation>Êtes-vous certain de vouloir désapparier votre appareil ?</translation>
    </message>
    <message>
        <source>This process will:&lt;ul&gt;&lt;li&gt;Disconnect your device from your phone.&lt;/li&gt;&lt;li&gt;Retain all data on the device so that you can pair it again at any time.&lt;/li&gt;&lt;/ul&gt;</source>
        <translation>Ce processus va:&lt;ul&gt;&lt;li&gt;Déconnecter votre appareil de votre téléphone.&lt;/li&gt;&lt;li&gt;Conserver toutes les données sur l’appareil afin que vous puissiez le jumeler de nouveau en tout temps.&lt;/li&gt;&lt;/ul&gt;</translation>
    </message>
    <message>
        <source>Unpair my device</source>
        <translation>Désapparier mon appareil</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>LoginPopup</name>
    <message>
        <source>Login to organization</source>
        <translation>Connexion à l’organisation</translation>
    </message>
    <message>
        <source>Organization name:</source>
        <translation>Nom de l’organisation:</translation>
    </message>
    <message>
        <source>Login:</source>
        <translation>Identifiant:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe:</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>User logged in</source>
        <translation>Utilisateur connecté</translation>
    </message>
    <message>
        <source>User logged out</source>
        <translation>Utilisateur déconnecté</translation>
    </message>
</context>
<context>
    <name>ControlTesting</name>
    <message>
        <source>Allow</source>
        <translation>Permettre</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>Renier</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>D'ACCORD</translation>
    </message>
    <message>
        <source>Synchronize</source>
        <translation>Synchroniser</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>Courriel</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Calendrier</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Ring</source>
        <translation>Ring</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>When choosing a finger</source>
        <translation>Lors du choix d'un doigt</translation>
    </message>
</context>
<context>
    <name>DireZodi</name>
    <message>
        <source>Ring</source>
        <translation>Bague</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Assistance</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
</context>
<context>
    <name>AboutPage</name>
    <message>
        <source>About</source>
        <translation>À propos de</translation>
    </message>
    <message>
        <source>Go to Vaxon website</source>
        <translation>Accéder au site Web de Vaxon</translation>
    </message>
    <message>
        <source>Contact us</source>
        <translation>Contactez-nous</translation>
    </message>
    <message>
        <source>Report a bug</source>
        <translation>Rapporter un bogue</translation>
    </message>
    <message>
        <source>Sign in to your organization</source>
        <translation>Se connecter à votre organisation</translation>
    </message>
    <message>
        <source>Terms of service</source>
        <translation>Conditions d'utilisation</translation>
    </message>
    <message>
        <source>Privacy policy</source>
        <translation>Politique de confidentialité</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>vaxon::Ring</name>
    <message>
        <source>Unselected</source>
        <translation>Non sélectionné</translation>
    </message>
</context>
<context>
    <name>RingPairController</name>
    <message>
        <source>Device already paired</source>
        <translation>Appareil déjà jumelé</translation>
    </message>
</context>
<context>
    <name>PairDeviceFlow</name>
    <message>
        <source>Try again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TutorialStrings</name>
    <message>
        <source>How to start using your Vaxon device</source>
        <translation>Comment commencer à utiliser votre appareil Vaxon</translation>
    </message>
    <message>
        <source>1. Check the battery</source>
        <translation>1. Vérifier la batterie</translation>
    </message>
    <message>
        <source>Learn how to check the device's battery.</source>
        <translation>Apprenez à vérifier la batterie de l'appareil.</translation>
    </message>
    <message>
        <source>2. Fingerprint verification</source>
        <translation>2. Vérification de l'empreinte digitale</translation>
    </message>
    <message>
        <source>Learn how to perform fingerprint authentication and select the connection mode of the device.</source>
        <translation>Apprenez à vous authentifier par empreinte digitale et à choisir le mode de connexion de l'appareil.</translation>
    </message>
    <message>
        <source>3. Use your device as a FIDO authenticator.</source>
        <translation>3. Utiliser votre appareil comme authentificateur FIDO.</translation>
    </message>
    <message>
        <source>Use the Vaxon device to log in by selecting NFC or BLE mode and using it for MFA or passwordless login.</source>
        <translation>Utilisez l'appareil Vaxon pour vous connecter en choisissant le mode NFC ou BLE, pour l'authentification multifacteur ou sans mot de passe.</translation>
    </message>
    <message>
        <source>How to log in using my device?</source>
        <translation>Comment me connecter avec mon appareil?</translation>
    </message>
    <message>
        <source>After adding your Vaxon device as a &lt;font color=&quot;%1&quot;&gt;new authentication method&lt;/font&gt; for a &lt;font color=&quot;%1&quot;&gt;specific service&lt;/font&gt;, you can use it to verify your identity and log in.</source>
        <translation>Après avoir ajouté votre appareil Vaxon comme &lt;font color=&quot;%1&quot;&gt;nouvelle méthode d'authentification&lt;/font&gt; pour un &lt;font color=&quot;%1&quot;&gt;service précis&lt;/font&gt;, vous pouvez l'utiliser pour confirmer votre identité et vous connecter.</translation>
    </message>
    <message>
        <source>You’ve just learnt how to:&lt;ol&gt;&lt;li&gt;Add your device as a new authentication method&lt;/li&gt;&lt;li&gt;Use your device to log in&lt;/li&gt;&lt;/ol&gt;</source>
        <translation>Vous venez d'apprendre à :&lt;ol&gt;&lt;li&gt;Ajouter votre appareil comme nouvelle méthode d'authentification&lt;/li&gt;&lt;li&gt;Utiliser votre appareil pour vous connecter&lt;/li&gt;&lt;/ol&gt;</translation>
    </message>
</context>
<context>
    <name>TutorialList</name>
    <message>
        <source>How to start using my ring?</source>
        <translation>Comment commencer à utiliser ma bague?</translation>
    </message>
    <message>
        <source>Symbols legend</source>
        <translation>Légende des symboles</translation>
    </message>
</context>
<context>
    <name>HowToStartUsingYourRing</name>
    <message>
        <source>How to start using your Vaxon device </source>
        <translation>Comment commencer à utiliser votre appareil Vaxon </translation>
    </message>
    <message>
        <source>&lt;b&gt;1. Check the battery&lt;/b&gt;</source>
        <translation>&lt;b&gt;1. Vérifier la batterie&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Learn how to check the device's battery.</source>
        <translation>Apprenez à vérifier la batterie de l'appareil.</translation>
    </message>
    <message>
        <source>&lt;b&gt;2. Fingerprint verification&lt;/b&gt;</source>
        <translation>&lt;b&gt;2. Vérification de l'empreinte digitale&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Learn how to perform fingerprint authentication and select the connection mode of the device.</source>
        <translation>Apprenez à vous authentifier par empreinte digitale et à choisir le mode de connexion de l'appareil.</translation>
    </message>
    <message>
        <source>&lt;b&gt;3. Use your device as a FIDO authenticator&lt;/b&gt;</source>
        <translation>&lt;b&gt;3. Utiliser votre appareil comme authentificateur FIDO&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Use the Vaxon device to log in by selecting NFC or BLE mode and using it for MFA or passwordless login.</source>
        <translation>Utilisez l'appareil Vaxon pour vous connecter en choisissant le mode NFC ou BLE, pour l'authentification multifacteur ou sans mot de passe.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>TutorialSubPage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>LedQuizIntro</name>
    <message>
        <source>Let’s start!</source>
        <translation>Commençons!</translation>
    </message>
</context>
<context>
    <name>LedQuizQuestionPage</name>
    <message>
        <source>Select an option to continue</source>
        <translation>Sélectionnez une option pour continuer</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>LedQuizResultPage</name>
    <message>
        <source>Got it</source>
        <translation>Compris</translation>
    </message>
    <message>
        <source>Start again</source>
        <translation>Recommencer</translation>
    </message>
</context>
<context>
    <name>SymbolsLegend</name>
    <message>
        <source>Symbols legend</source>
        <translation>Légende des symboles</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>ZiveZarududEdidezIziv</name>
    <message>
        <source>Device patterns legend</source>
        <translation>Légende des signaux de l'appareil</translation>
    </message>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>StepFlowTutorial</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>TutorialRegistrationPage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>FidoAuthenticatorTutorial</name>
    <message>
        <source>&lt;b&gt;See full list of FIDO supported services&lt;/b&gt;</source>
        <translation>&lt;b&gt;Voir la liste complète des services compatibles FIDO&lt;/b&gt;</translation>
    </message>
</context>
<context>
    <name>OnePageHowTo</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
</context>
<context>
    <name>CheckBatteryLevel</name>
    <message>
        <source>Got it</source>
        <translation>Compris</translation>
    </message>
</context>
<context>
    <name>TurnOnBluetoothTutorial</name>
    <message>
        <source>How to enable Bluetooth on my device?</source>
        <translation>Comment activer le Bluetooth sur mon appareil?</translation>
    </message>
    <message>
        <source>Is your device already set-up?</source>
        <translation>Votre appareil est-il déjà configuré?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>It has my fingerprints saved</source>
        <translation>Il contient mes empreintes digitales</translation>
    </message>
    <message>
        <source>It is new or after factory reset</source>
        <translation>Il est neuf ou réinitialisé</translation>
    </message>
    <message>
        <source>Check if the device is set up</source>
        <translation>Vérifier si l'appareil est configuré</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
    <message>
        <source>How to enable Bluetooth on my ring?</source>
        <translation>Comment activer le Bluetooth sur ma bague?</translation>
    </message>
    <message>
        <source>How to charge my ring?</source>
        <translation>Comment recharger ma bague?</translation>
    </message>
    <message>
        <source>If the device is not responding, make sure:</source>
        <translation>Si l'appareil ne répond pas, vérifiez que :</translation>
    </message>
    <message>
        <source>How to charge my device?</source>
        <translation>Comment recharger mon appareil?</translation>
    </message>
</context>
<context>
    <name>SelectDevicePage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>CheckServicePage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>AddYourDireZodi</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>AddAuthMobilePage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Not sure where to find it</source>
        <translation>Vous ne savez pas où le trouver</translation>
    </message>
</context>
<context>
    <name>ConfirmAuthPage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
</context>
<context>
    <name>PluginNfcReader</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Learn more</source>
        <translation>En savoir plus</translation>
    </message>
</context>
<context>
    <name>DownloadDesktopApp</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>AddNewAuthMethod</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Not sure where to find it</source>
        <translation>Vous ne savez pas où le trouver</translation>
    </message>
</context>
<context>
    <name>AddRingDesktop</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>ConfirmAuthMethodDesktop</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
</context>
<context>
    <name>SuccessPage</name>
    <message>
        <source>The ring added!</source>
        <translation>La bague est ajoutée!</translation>
    </message>
    <message>
        <source>Success!</source>
        <translation>Réussi!</translation>
    </message>
    <message>
        <source>Your ring is now set up as a new security key for the selected service.</source>
        <translation>Votre bague est maintenant configurée comme nouvelle clé de sécurité pour le service choisi.</translation>
    </message>
    <message>
        <source>You can now log in using your Vaxon ring.</source>
        <translation>Vous pouvez maintenant vous connecter avec votre bague Vaxon.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Show me how to log in</source>
        <translation>Montrez-moi comment me connecter</translation>
    </message>
</context>
<context>
    <name>PasskeyManagement</name>
    <message>
        <source>Passkeys</source>
        <translation>Clés d'accès</translation>
    </message>
    <message>
        <source>The device did not answer in time. Keep it on the charger and press Refresh.</source>
        <translation>L'appareil n'a pas répondu à temps. Laissez-le sur le chargeur et appuyez sur Actualiser.</translation>
    </message>
    <message>
        <source>Searching for Device</source>
        <translation>Recherche de l'appareil</translation>
    </message>
    <message>
        <source>Communicating with Device</source>
        <translation>Communication avec l'appareil</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>Authentification</translation>
    </message>
    <message>
        <source>Retrieving Passkeys</source>
        <translation>Récupération des clés d'accès</translation>
    </message>
    <message>
        <source>Deleting Passkey</source>
        <translation>Suppression de la clé d'accès</translation>
    </message>
    <message>
        <source>Disconnecting from Device</source>
        <translation>Déconnexion de l'appareil</translation>
    </message>
    <message>
        <source>Please Wait</source>
        <translation>Veuillez patienter</translation>
    </message>
    <message>
        <source>Place device on charger</source>
        <translation>Placez l'appareil sur le chargeur</translation>
    </message>
    <message>
        <source>Place finger on device to authenticate</source>
        <translation>Posez le doigt sur l'appareil pour vous authentifier</translation>
    </message>
    <message>
        <source>Keep device on charger</source>
        <translation>Laissez l'appareil sur le chargeur</translation>
    </message>
    <message>
        <source>Device Must Be On Power</source>
        <translation>L'appareil doit être alimenté</translation>
    </message>
    <message>
        <source>Passkey management requires your device to be connected to power. Please connect/reconnect your device to its charging cable and try again.</source>
        <translation>La gestion des clés d'accès exige que votre appareil soit alimenté. Branchez ou rebranchez votre appareil à son câble de recharge et réessayez.</translation>
    </message>
    <message>
        <source>Firmware Update Required</source>
        <translation>Mise à jour du micrologiciel requise</translation>
    </message>
    <message>
        <source>Passkey management requires SE applet version 2.9 or higher. Please update your device firmware and try again.</source>
        <translation>La gestion des clés d'accès exige l'applet SE en version 2.9 ou plus. Mettez à jour le micrologiciel de votre appareil et réessayez.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Stored Passkeys</source>
        <translation>Clés d'accès enregistrées</translation>
    </message>
    <message>
        <source>%1 passkey(s) stored on your device</source>
        <translation>%1 clé(s) d'accès enregistrée(s) sur votre appareil</translation>
    </message>
    <message>
        <source>No passkeys stored on your device</source>
        <translation>Aucune clé d'accès enregistrée sur votre appareil</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>Refresh ↻</source>
        <translation>Actualiser ↻</translation>
    </message>
    <message>
        <source>Clear Identity Store</source>
        <translation>Vider le magasin d'identités</translation>
    </message>
    <message>
        <source>Discovering Entities: %1 of %2</source>
        <translation>Recherche des entités : %1 sur %2</translation>
    </message>
    <message>
        <source>Processing Entity %1 of %2</source>
        <translation>Traitement de l'entité %1 sur %2</translation>
    </message>
    <message>
        <source>Discovering Entity Passkeys</source>
        <translation>Recherche des clés d'accès de l'entité</translation>
    </message>
    <message>
        <source>Retrieving Entity Passkey %1 of %2</source>
        <translation>Récupération de la clé d'accès %1 sur %2</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>1 passkey</source>
        <translation>1 clé d'accès</translation>
    </message>
    <message>
        <source>%1 passkeys</source>
        <translation>%1 clés d'accès</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(sans nom)</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>Nom d'utilisateur :</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(aucun)</translation>
    </message>
    <message>
        <source>Credential ID:</source>
        <translation>ID de l'identifiant :</translation>
    </message>
    <message>
        <source>Delete Passkey</source>
        <translation>Supprimer la clé d'accès</translation>
    </message>
    <message>
        <source>Administrator Permissions Required</source>
        <translation>Droits d'administrateur requis</translation>
    </message>
    <message>
        <source>Passkey management requires elevated permissions. Permissions may be requested below.</source>
        <translation>La gestion des clés d'accès exige des droits élevés. Vous pouvez les demander ci-dessous.</translation>
    </message>
    <message>
        <source>No Passkeys Found</source>
        <translation>Aucune clé d'accès trouvée</translation>
    </message>
    <message>
        <source>Passkeys you register with entities will appear here.</source>
        <translation>Les clés d'accès que vous enregistrez auprès d'entités apparaîtront ici.</translation>
    </message>
    <message>
        <source>Request Administrator Permissions</source>
        <translation>Demander les droits d'administrateur</translation>
    </message>
    <message>
        <source>Delete Passkey?</source>
        <translation>Supprimer la clé d'accès?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this passkey?</source>
        <translation>Voulez-vous vraiment supprimer cette clé d'accès?</translation>
    </message>
    <message>
        <source>Entity: %1</source>
        <translation>Entité : %1</translation>
    </message>
    <message>
        <source>User: %1</source>
        <translation>Utilisateur : %1</translation>
    </message>
    <message>
        <source>This action cannot be undone.</source>
        <translation>Cette action est irréversible.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Clear Identity Store?</source>
        <translation>Vider le magasin d'identités?</translation>
    </message>
    <message>
        <source>This removes identity-store entries that are not currently saved on your device.</source>
        <translation>Ceci retire les entrées du magasin d'identités qui ne sont plus enregistrées sur votre appareil.</translation>
    </message>
    <message>
        <source>Refresh passkeys first if you recently added or removed one.</source>
        <translation>Actualisez d'abord les clés d'accès si vous en avez ajouté ou retiré une récemment.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Vider</translation>
    </message>
</context>
<context>
    <name>ReportIssueFlow</name>
    <message>
        <source>Report issue</source>
        <translation>Signaler un problème</translation>
    </message>
    <message>
        <source>Please describe the issue and click Continue.</source>
        <translation>Décrivez le problème, puis cliquez sur Continuer.</translation>
    </message>
    <message>
        <source>Issue description</source>
        <translation>Description du problème</translation>
    </message>
    <message>
        <source>Describe your issue</source>
        <translation>Décrivez votre problème</translation>
    </message>
    <message>
        <source>Describe the issue</source>
        <translation>Décrivez le problème</translation>
    </message>
    <message>
        <source>Your email (optional)</source>
        <translation>Votre courriel (facultatif)</translation>
    </message>
    <message>
        <source>Enter valid email address</source>
        <translation>Entrez une adresse courriel valide</translation>
    </message>
    <message>
        <source>Type your email</source>
        <translation>Tapez votre courriel</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Would you like to upload ring logs?</source>
        <translation>Voulez-vous téléverser les journaux de la bague?</translation>
    </message>
    <message>
        <source>If you are able to connect to your ring, uploading logs will help diagnose the issues.

If not, then skip this step.</source>
        <translation>Si vous pouvez vous connecter à votre bague, téléverser ses journaux aidera à diagnostiquer le problème.

Sinon, passez cette étape.</translation>
    </message>
    <message>
        <source>Upload ring logs</source>
        <translation>Téléverser les journaux</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Passer</translation>
    </message>
    <message>
        <source>Prepare your ring</source>
        <translation>Préparez votre bague</translation>
    </message>
    <message>
        <source>Please connect your device to a USB port to upload ring logs.</source>
        <translation>Branchez votre appareil à un port USB pour téléverser ses journaux.</translation>
    </message>
    <message>
        <source>Please connect ring to a charge cable to upload ring logs.</source>
        <translation>Branchez la bague à un câble de recharge pour téléverser ses journaux.</translation>
    </message>
    <message>
        <source>The following data will be attached to your issue report.</source>
        <translation>Les données suivantes seront jointes à votre rapport.</translation>
    </message>
    <message>
        <source>Upload a file (optional)</source>
        <translation>Téléverser un fichier (facultatif)</translation>
    </message>
    <message>
        <source>Choose file to upload</source>
        <translation>Choisir un fichier à téléverser</translation>
    </message>
    <message>
        <source>Send report</source>
        <translation>Envoyer le rapport</translation>
    </message>
    <message>
        <source>Ring not detected</source>
        <translation>Bague non détectée</translation>
    </message>
    <message>
        <source>Select device to download logs</source>
        <translation>Choisissez l'appareil dont télécharger les journaux</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
    <message>
        <source>Download in progress</source>
        <translation>Téléchargement en cours</translation>
    </message>
    <message>
        <source>This may take a few minutes.
Thanks for your patience.</source>
        <translation>Cela peut prendre quelques minutes.
Merci de votre patience.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Log download failed</source>
        <translation>Échec du téléchargement des journaux</translation>
    </message>
    <message>
        <source>Send report without ring logs</source>
        <translation>Envoyer le rapport sans les journaux</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Upload in progress</source>
        <translation>Téléversement en cours</translation>
    </message>
    <message>
        <source>Log upload failed</source>
        <translation>Échec du téléversement</translation>
    </message>
    <message>
        <source>Your Ticket ID is
%1</source>
        <translation>Votre numéro de billet est
%1</translation>
    </message>
    <message>
        <source>Report sent</source>
        <translation>Rapport envoyé</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Compris</translation>
    </message>
</context>
<context>
    <name>ZoraRiraru</name>
    <message>
        <source>Device logging</source>
        <translation>Journalisation de l'appareil</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Device uploading</source>
        <translation>Téléversement de l'appareil</translation>
    </message>
    <message>
        <source>Select device to download logs</source>
        <translation>Choisissez l'appareil dont télécharger les journaux</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>RingVerificationCompleteFTS</name>
    <message>
        <source>Device verification complete!</source>
        <translation>Vérification de l'appareil terminée!</translation>
    </message>
    <message>
        <source>Time to scan and save your fingerprint</source>
        <translation>Il est temps de numériser et d'enregistrer votre empreinte</translation>
    </message>
    <message>
        <source>Choose a finger to scan</source>
        <translation>Choisir un doigt à numériser</translation>
    </message>
</context>
<context>
    <name>PutOnYourRingFTS</name>
    <message>
        <source>Put On Your Ring</source>
        <translation>Mettez votre bague</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>FingerprintScanSelector</name>
    <message>
        <source>Which finger do you want to scan?</source>
        <translation>Quel doigt voulez-vous numériser?</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Gauche</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Droite</translation>
    </message>
    <message>
        <source>Little</source>
        <translation>Auriculaire</translation>
    </message>
    <message>
        <source>Ring</source>
        <translation>Annulaire</translation>
    </message>
    <message>
        <source>Middle</source>
        <translation>Majeur</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Thumb</source>
        <translation>Pouce</translation>
    </message>
    <message>
        <source>Select an option to continue</source>
        <translation>Sélectionnez une option pour continuer</translation>
    </message>
    <message>
        <source>Scan your fingerprint</source>
        <translation>Numériser votre empreinte</translation>
    </message>
    <message>
        <source>Learn more</source>
        <translation>En savoir plus</translation>
    </message>
    <message>
        <source>Choose the finger you want to scan:</source>
        <translation>Choisissez le doigt à numériser :</translation>
    </message>
</context>
<context>
    <name>FingerprintScanPage</name>
    <message>
        <source>Scanning fingerprint</source>
        <translation>Numérisation de l'empreinte</translation>
    </message>
    <message>
        <source>Fingerprint not scanned. Please tap again.</source>
        <translation>Empreinte non numérisée. Touchez de nouveau.</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
    <message>
        <source>Almost there, just a few more taps!</source>
        <translation>Presque terminé, encore quelques touches!</translation>
    </message>
</context>
<context>
    <name>StoringToSecureElement</name>
    <message>
        <source>Saving fingerprint</source>
        <translation>Enregistrement de l'empreinte</translation>
    </message>
</context>
<context>
    <name>PatternScreen</name>
    <message>
        <source>What pattern is your ring displaying right now?</source>
        <translation>Quel motif votre bague affiche-t-elle en ce moment?</translation>
    </message>
    <message>
        <source>Solid Red</source>
        <translation>Rouge fixe</translation>
    </message>
    <message>
        <source>Pulsing Blue</source>
        <translation>Bleu pulsé</translation>
    </message>
    <message>
        <source>Blue-Red Cycle</source>
        <translation>Cycle bleu-rouge</translation>
    </message>
    <message>
        <source>Seconds left!</source>
        <translation>Secondes restantes!</translation>
    </message>
    <message>
        <source>Select an option to continue</source>
        <translation>Sélectionnez une option pour continuer</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>SupportChatController</name>
    <message>
        <source>Sorry. This function is not yet available</source>
        <translation>Désolé. Cette fonction n’est pas encore offerte</translation>
    </message>
    <message>
        <source>Hey! How can I help you?</source>
        <translation>Bonjour! Comment puis-je vous aider?</translation>
    </message>
</context>
<context>
    <name>SupportChat</name>
    <message>
        <source>The chat history could not be opened.</source>
        <translation>L’historique de la conversation n’a pas pu être ouvert.</translation>
    </message>
</context>
<context>
    <name>SupportChatButton</name>
    <message>
        <source>Hey! Need help?</source>
        <translation>Besoin d’aide?</translation>
    </message>
</context>
<context>
    <name>SupportTab</name>
    <message>
        <source>What is my device doing?</source>
        <translation>Que fait mon appareil?</translation>
    </message>
    <message>
        <source>Device light legend</source>
        <translation>Légende des lumières de l’appareil</translation>
    </message>
    <message>
        <source>How to start</source>
        <translation>Pour commencer</translation>
    </message>
    <message>
        <source>How to start using my device?</source>
        <translation>Comment commencer à utiliser mon appareil?</translation>
    </message>
    <message>
        <source>How to log in with my device?</source>
        <translation>Comment me connecter avec mon appareil?</translation>
    </message>
    <message>
        <source>Find out more</source>
        <translation>En savoir plus</translation>
    </message>
    <message>
        <source>How to check my device's battery level?</source>
        <translation>Comment vérifier le niveau de la pile de mon appareil?</translation>
    </message>
    <message>
        <source>How to authenticate to my device?</source>
        <translation>Comment m’authentifier sur mon appareil?</translation>
    </message>
    <message>
        <source>How to turn on NFC on my device?</source>
        <translation>Comment activer la NFC sur mon appareil?</translation>
    </message>
    <message>
        <source>How to charge my device?</source>
        <translation>Comment recharger mon appareil?</translation>
    </message>
    <message>
        <source>How to enable Bluetooth on my device?</source>
        <translation>Comment activer le Bluetooth sur mon appareil?</translation>
    </message>
    <message>
        <source>Symbols legend</source>
        <translation>Légende des symboles</translation>
    </message>
    <message>
        <source>Still in trouble?</source>
        <translation>Toujours un problème?</translation>
    </message>
    <message>
        <source>Contact us</source>
        <translation>Nous joindre</translation>
    </message>
    <message>
        <source>Report a bug</source>
        <translation>Signaler un bogue</translation>
    </message>
    <message>
        <source>Go to Vaxon website</source>
        <translation>Aller au site Web de Vaxon</translation>
    </message>
    <message>
        <source>Factory reset</source>
        <translation>Réinitialisation d’usine</translation>
    </message>
    <message>
        <source>Vaxon Recovery</source>
        <translation>Récupération Vaxon</translation>
    </message>
    <message>
        <source>Enter Shipping Mode</source>
        <translation>Passer en mode expédition</translation>
    </message>
    <message>
        <source>Select device to factory reset</source>
        <translation>Choisissez l’appareil à réinitialiser</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>How can we help you?</source>
        <translation>Comment pouvons-nous vous aider?</translation>
    </message>
    <message>
        <source>Recent searches</source>
        <translation>Recherches récentes</translation>
    </message>
    <message>
        <source>Couldn't find “%1“</source>
        <translation>Aucun résultat pour « %1 »</translation>
    </message>
    <message>
        <source>Please try a different phrase</source>
        <translation>Essayez une autre formulation</translation>
    </message>
</context>
<context>
    <name>LoginIntroTutorial</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>RingAuthTutorialPage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
</context>
<context>
    <name>RingConnectTutorialPage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
</context>
<context>
    <name>PrepareForLogin</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
</context>
<context>
    <name>EnableNfcPage</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
</context>
<context>
    <name>ConfirmIdentityPage</name>
    <message>
        <source>Not working?</source>
        <translation>Ça ne fonctionne pas?</translation>
    </message>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
</context>
<context>
    <name>LoginGoodJob</name>
    <message>
        <source>Good job!</source>
        <translation>Bravo!</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
</TS>
