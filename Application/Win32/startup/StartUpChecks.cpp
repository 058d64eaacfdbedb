// The entry point's checks and its boxes in seven languages.
#include "Application/Win32/startup/StartUpChecks.h"

#include "Application/Win32/startup/MainService.h"
#include "engine/main/system/KySystem.h"
#include "platform/dialog/MessageBox.h"
#include "platform/system/CrashReport.h"
#include "platform/system/Version.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/utf8string.h"

namespace {

// Answers three start-up troubles: a fault nothing handled, a Windows version that is too old, and
// sound output that cannot start. The version check reads the version, tests it with a pure
// comparison and shows a box on failure. The sound question reaches the configuration and the
// owner window through the current application's service manager, picks a box by kind and hands
// back the button pressed. The text tables keep one language order, English, French, Spanish,
// German, Italian, Japanese, Dutch, so a new or moved language must be changed in each of them
// alike.
const LocalizedBoxText kUnsupportedVersion[kBoxLanguageCount] = {
    {"Fretvault is not compatible with your version of Windows.", "Error."},
    {"Fretvault n'est pas compatible avec ta version de Windows.", "Erreur."},
    {"Fretvault no es compatible con tu versión de Windows.", "Error."},
    {"Fretvault ist mit deiner Version von Windows nicht kompatibel.", "Fehler"},
    {"Fretvault non è compatibile con la tua versione di Windows.", "Errore."},
    {"フレットヴォー"
     "ルトは、あなた"
     "のパソコンの"
     "Windowsのバージョン"
     "とは互換性があ"
     "りません。",
     "エラー"},
    {"Fretvault is niet compatibel met jouw versie van Windows.", "Fout."},
};

// Shared by the rows of both sound boxes, so their caption stays English whatever the language of
// the text.
constexpr const char* kSoundCaption = " ERROR SOUND INITIALISATION ";

}  // namespace

// Runs while the process is already broken, so it does no more than note the fault and pass it on.
int32_t TopLevelExceptionFilter(win32::ExceptionPointers* pointers) {
    // Set before the dump is written, because Steam attaches the comment to the dump that follows.
    SteamAPI_SetMiniDumpComment("Crash. \n");
    // A null pointer gives code 0; reading through it would raise a second fault inside the
    // filter.
    SteamAPI_WriteMiniDump(pointers != nullptr ? pointers->exceptionCode : 0, pointers,
                           kBuildNumber);
    // Continuing the search leaves the fault unhandled, so the system ends the process. Continuing
    // execution instead would run the faulting instruction again.
    return win32::EXCEPTION_CONTINUE_SEARCH;
}

// Keeps the comparison apart from the system call, so it can be tried with any pair of numbers.
bool IsWindowsVersionSupported(uint32_t major, uint32_t minor) {
    // The minor number counts for major 5 alone: 5.0 fails, 5.1 and 5.2 pass, 6.0 passes on its
    // major number, and 4.90 fails although 90 is above 1.
    return major > 5 || (major == 5 && minor >= 1);
}

bool CheckWindowsVersion() {
    win32::OsVersionInfo version;
    // The order of the two tests matters: the fields are looked at after the call has succeeded. A
    // version that cannot be read is treated like one that is too old and leads to the box.
    if (win32::GetVersionExA(&version) &&
        IsWindowsVersionSupported(version.majorVersion, version.minorVersion)) {
        return true;
    }
    // The button is ignored, as the box only informs. It has no owner window, and topmost keeps it
    // from opening behind other windows.
    KyLocalizedMessageBox(kUnsupportedVersion, win32::MB_TOPMOST, win32::kNoWindow);
    return false;
}

// The service manager is optional here: without an application or manager the box still appears,
// with no owner and without the unit-test check.
int32_t AskSoundInitFailure(int32_t kind) {
    MainService* application = MainService::GetCurrent();
    tov::ServiceManager* manager =
        application != nullptr ? application->GetServiceManager() : nullptr;
    win32::WindowHandle owner = win32::kNoWindow;
    if (manager != nullptr) {
        auto* config = manager->GetSystemServiceAs<tov::IConfigManager>();
        // Stands before both boxes, because a modal box would hold up an unattended run until
        // somebody pressed a button. A missing configuration service counts as an ordinary run.
        if (config != nullptr && config->IsTrue("UnitTest.Enabled", false)) return 0;
        // Without the platform service the owner stays kNoWindow and the question is still asked.
        if (auto* platform = manager->GetSystemServiceAs<tov::Win32PlatformService>()) {
            owner = platform->GetWindow();
        }
    }
    // A headless renderer is never full screen, so there is no mode to
    // leave for the box and come back to.
    const tov::utf8string support(kSupportAddress);
    if (kind == 0) {
        // Built at each call because the support address is joined into the middle of every text.
        // The address is a utf8string so that + joins strings; two plain literals cannot be added.
        const tov::utf8string texts[kBoxLanguageCount] = {
            "Fretvault has detected that your speakers or headphones are not properly "
            "configured.\nPlease ensure your drivers are up to date and that your playback audio "
            "device supports 48Khz 16bit playback.\nIf it does not, your device may not be "
            "supported.\nFor more information, please visit\n" +
                support +
                "\nIf you continue without resolving this issue, your gameplay experience may be "
                "severely diminished.\nAre you sure you want to continue?\n",
            "Fretvault a détecté que votre casque d'écoute ou vos "
            "haut-parleurs ne sont pas configurés correctement.\nVeuillez vous assurer que "
            "les pilotes sont à jours et que les périphériques de lecture "
            "audio supportent la lecture en 48khz 16bit.\nSi ce n'est pas le cas, votre "
            "périphérique pourrait ne pas être supporté.\nPour plus de "
            "renseignements, visitez " +
                support +
                "\nSi vous continuez sans résoudre ce problème, votre expérience "
                "en jeu pourrait être sévèrement affectée.\nVoulez-vous "
                "vraiment continuer ?",
            "Fretvault ha detectado que los altavoces o los auriculares no están "
            "configurados correctamente.\nPor favor, asegúrese de que los controladores de "
            "dispositivo estén actualizados y que el dispositivo de reproducción de "
            "audio sea compatible con la reproducción de 16 bits 48 Khz.\nDe lo contrario, "
            "el dispositivo podría no ser admitido.\nPara obtener más "
            "información, visite\n" +
                support +
                "\nSi continúa sin resolver este problema, su experiencia de juego puede "
                "disminuir enormemente.\n¿Está seguro de que desea continuar?",
            "Fretvault hat festegestellt, daß Deine Lautsprecher oder Kopfhörer "
            "nicht korrekt konfiguriert sind.\nÜberprüfe bitte, ob Deine "
            "Treiber aktuell sind und Dein Audiowiedergabegerät 48kHz und 16Bit "
            "unterstützt.\nFalls nicht, wird Dein Gerät möglicherweise nicht "
            "unterstützt.\nFür mehr Informationen, besuche bitte: " +
                support +
                "\nSolltest Du weiterspielen, ohne das Problem zu beheben, wird deine "
                "Spielerfahrung schwerwiegend eingeschränkt.\nBist Du sicher, daß Du "
                "weiterspielen möchtest?\n",
            "Fretvault ha rilevato che le tue casse o auricolari non sono propriamente "
            "configurati.\nPer piacere, verifica che I tuoi driver siano aggiornati e che il tuo "
            "dispositivo di riproduzione audio supporti la riproduzione a 48khz e 16bit.\nIn caso "
            "contrario, il tuo dispositivo potrebbe non essere supportato.\nPer maggiori "
            "informazioni, visita " +
                support +
                "\nSe prosegui senza risolvere il problema, la tua esperienza di gioco potrebbe "
                "risentirne notevolmente.\nSicuro di voler continuare?\n",
            "スピーカーもしくはヘッドフォンが正しく設定されていません\nインストールされているドライ"
            "バーが"
            "最新であることと、ご利用のオーディオデバイスが48Khz "
            "16bit再生に対応していることをご確認"
            "ください。\n詳細は以下のページをご覧ください。\n" +
                support +
                "\n問題がある状態で続けますと、ゲームプレイの妨げとなります。本当に続けますか？\n",
            "Fretvault heeft gedetecteerd dat uw speakers of koptelefoon niet goed zijn "
            "ingesteld.\nZorg dat u de nieuwste drivers heeft en dat uw afspeelapparaat 48kHz 16 "
            "bit audio ondersteunt.\nZo niet, dan wordt uw apparaat wellicht niet "
            "ondersteund.\nVoor meer informatie kijkt u op " +
                support +
                "\nAls u doorgaat zonder het probleem op te lossen, kan uw spelervaring ernstig "
                "aangetast worden.\nWeet u zeker dat u verder wilt gaan?\n",
        };
        // The boxes take the pointers that c_str() gives, so texts must live until the box has
        // been answered. Both arrays belong to this block, which ends after the call returns.
        LocalizedBoxText boxes[kBoxLanguageCount];
        for (int i = 0; i < kBoxLanguageCount; ++i) boxes[i] = {texts[i].c_str(), kSoundCaption};
        // Yes and No answer the question that closes the text. Help does not close a Win32 box but
        // sends a help message to its owner, so the owner found above matters. No button has the
        // id 0, which keeps an answer apart from "no box shown".
        return KyLocalizedMessageBox(boxes, win32::MB_TOPMOST | win32::MB_HELP | win32::MB_YESNO,
                                     owner);
    }
    // These texts carry no address, so plain literals are enough and no strings need to be kept
    // alive.
    if (kind == 1) {
        const LocalizedBoxText boxes[kBoxLanguageCount] = {
            {"No audio playback device is detected.\nPlease connect and enable an audio playback "
             "device, and then restart Fretvault to play.",
             kSoundCaption},
            {"Aucun dispositif de sortie audio n'est détécté. Veuillez "
             "connecter et allumer un dispositif, puis redémarrez Fretvault pour jouer.",
             kSoundCaption},
            {"No se ha detectado ningún dispositivo de reproducción de audio. Por "
             "favor conecta y activa un dispositivo de reproducción de audio y después "
             "reinicia Fretvault para jugar.",
             kSoundCaption},
            {"Kein Audio-Wiedergabegerät gefunden. Bitte  Audio-Wiedergabegerät "
             "anschließen und aktivieren, um Fretvault spielen zu können.",
             kSoundCaption},
            {"Nessun dispositivo di riproduzione audio trovato. Collegare e attivare un "
             "dispositivo di riproduzione, quindi riavviare Fretvault per giocare.",
             kSoundCaption},
            {"オーディオ再生"
             "機器が見つかり"
             "ません。Fretvaultをプ"
             "レイするには、"
             "オーディオ再生"
             "機器を接続し、"
             "Fretvaultを再起動して"
             "ください。",
             kSoundCaption},
            {"Er is geen audioafspeelapparaat gedetecteerd. Sluit een audioafspeelapparaat aan en "
             "schakel deze in. Start daarna Fretvault opnieuw op om te kunnen spelen.",
             kSoundCaption},
        };
        // Without MB_YESNO the box has a plain OK beside Help: there is nothing to decide, since
        // the text asks for a device and a restart.
        return KyLocalizedMessageBox(boxes, win32::MB_TOPMOST | win32::MB_HELP, owner);
    }
    // Any other kind, 2 for example, shows nothing and gives the same 0 as a unit-test run.
    return 0;
}
