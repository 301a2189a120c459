// Whole roads through the lock controller with the scripted camera and face engine at 30
// frames a second: every line of the log, in order.
#include <gtest/gtest.h>

#include "LockControllerFixture.h"

namespace ojovela::test {
namespace {

const char* const cameraUsed = "cámara: usando Cámara integrada";
const char* const cameraOn = "cámara: encendida = true, configurada = true";
const char* const cameraOff = "cámara: apagada";
const char* const matchingReading =
    "lectura: cara = true, diferencia = 0.000 / 0.100, atención = true "
    "[yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30]";
const char* const typing =
    "contraseña escrita con teclas reales en 158 ms (9 caracteres, 0 sin tecla, 1 borradas "
    "antes)";

class RoadTest : public LockControllerTest {
  public:
    // The face in front of the camera, `distance` from the enrolled one.
    void userInFront(float distance) {
        cameraShows(lookingWith(distance == 0 ? referencePrint : printAt(distance)));
        start();
    }
};

TEST_F(RoadTest, KeyPressRecognitionTypingUnlock) {
    userInFront(0);
    lock();
    advance(0.7);
    pressKey();
    advance(0.1);
    EXPECT_EQ(hud().state.get(), GlyphState::scanning);
    EXPECT_TRUE(panelVisible());
    advance(0.9);
    EXPECT_EQ(typed(), u"clave2027");
    unlock();
    advance(11.0);  // the typing check finds the Mac unlocked
    EXPECT_EQ(log.take(),
              (Lines{"Ordenador bloqueado", "actividad con el ordenador bloqueado: tecla",
                     "escaneo iniciado (prueba = false)", cameraUsed, cameraOn, matchingReading,
                     "reconocido en 0.07 s", cameraOff, typing,
                     "Ordenador desbloqueado (0.8 s después de escribir la contraseña)"}));
    EXPECT_EQ(c().scanState().scanID, 1);
    EXPECT_EQ(finishedScans, 1);
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(lockScreen.liftsAny());
}

TEST_F(RoadTest, FailedScanHandUnlockLearnedView) {
    userInFront(0.11f);
    lock();
    advance(0.7);
    pressKey();
    advance(5.5);  // the entry window ends without a match
    EXPECT_TRUE(hud().failed.get());
    pressKey();  // the user types the password by hand
    advance(0.3);
    pressKey();
    advance(0.5);
    unlock();
    advance(1.0);

    const char* const closeReading =
        "lectura: cara = true, diferencia = 0.110 / 0.100, atención = true "
        "[yaw 0.00 pitch 0.00 giro 0.00 ojos 0.30/0.30]";
    Lines expected = {"Ordenador bloqueado", "actividad con el ordenador bloqueado: tecla",
                      "escaneo iniciado (prueba = false)", cameraUsed, cameraOn};
    // A reading line every half second, and the analysis time every 30 frames.
    for (int second = 0; second < 5; ++second) {
        expected.insert(expected.end(), {closeReading, closeReading,
                                         "análisis: 0 ms por fotograma (cara 0 + puntos y "
                                         "huella 0)"});
    }
    expected.insert(expected.end(),
                    {"no reconocido", cameraOff, "actividad ignorada: pausa tras el último escaneo",
                     "Ordenador desbloqueado", "aprendida una vista nueva (diferencia 0.110)"});
    EXPECT_EQ(log.take(), expected);
    EXPECT_EQ(store.contents()->prints.size(), 3u);
    EXPECT_TRUE(poster.events().empty());
}

TEST_F(RoadTest, WatchRecognitionTapToEnterKeyPressEntry) {
    userInFront(0);
    lock();
    advance(0.7);
    moveMouse();
    advance(1.0);
    EXPECT_EQ(hud().state.get(), GlyphState::success);
    EXPECT_EQ(hud().label.get(), "Toca para entrar");
    EXPECT_TRUE(poster.events().empty());
    pressKey();
    advance(1.0);
    EXPECT_EQ(typed(), u"clave2027");
    unlock();
    advance(1.0);
    EXPECT_EQ(
        log.take(),
        (Lines{"Ordenador bloqueado", "reconociendo sin entrar (movimiento)",
               "escaneo iniciado (prueba = false)",
               "actividad: movimiento del ratón o el trackpad (reconoce, no entra)", cameraUsed,
               cameraOn, matchingReading, "reconocido en 0.07 s (esperando una acción para entrar)",
               matchingReading, "actividad con el ordenador bloqueado: tecla",
               "ya te había reconocido (hace 0.03 s): entra al instante", cameraOff, typing,
               "Ordenador desbloqueado (0.9 s después de escribir la contraseña)"}));
    EXPECT_EQ(c().scanState().scanID, 1);
}

}  // namespace
}  // namespace ojovela::test
