// The heap soak (bench_heap_soak): every frame makes one of each kind of object a game shows - a
// full-screen picture, a text, a sound, a particle effect, a model, a point light and a physics body -
// and drops the ones of the frame before, for as long as the program runs. It runs over the demo's
// pictures, sounds, models and fonts.
print("soak: started\n");

::soakApp <- SQApp("soak-app");
::soakApp.loadSystemFont("soak", "IPAexGothic", 30, 400, 10, 0, 0);
::soakApp.createPhysicsWorld(1);
::soakFloor <- SQRigidBody("soak-floor");
::soakFloor.createPlane({ x = 0.0, y = 0.0, z = 0.0 }, { x = 0.0, y = 1.0, z = 0.0 }, 1);

::soakCamera <- SQCamera("soak-camera");
::soakCamera.create(35.0, 1280.0 / 720.0, 0.1, 100.0);
::soakCamera.move3D(0.0, 1.0, -5.0, 0, 0);
::soakCamera.lookAt(0.0, 0.5, 0.0);
::soakCamera.setSceneCamera();

function sparks()
{
    return {
        is_use_particle = 1,
        texture_count = 1,
        texture_use_count = 1,
        occur = { particle_num = { num = 60 }, use_particle_age = 1, particle_age = { time = 500 } },
        move = { velocity = { x = { value = 1.0, use_random = 1, random_range = -2.0 },
                              y = { value = 1.0, use_random = 1, random_range = -2.0 },
                              z = { value = 0.0, use_random = 0 } } },
        sprite = { blend_mode = 1, size = { start = { x = 12.0, y = 12.0 } } },
        texture_filename_list = ["image/petal.png"]
    };
}

// One of each; they live until the next frame's replace them.
function makeFrameObjects(frame)
{
    local made = {};
    made.picture <- SQSprite("soak-picture");
    made.picture.create(frame % 2 == 0 ? "image/bg_day.png" : "image/bg_evening.png", -1, 0, 0, 0);
    made.text <- SQText("soak-text");
    made.text.initialize(0);
    made.text.setFont("soak");
    made.text.setField(1000, 100);
    made.text.create("フレーム " + frame + " の文字");
    made.sound <- SQSound("soak-sound");
    made.sound.load("sound/se.wav");
    made.sound.play();
    made.sparks <- SQParticle("soak-sparks");
    made.sparks.createFromTable(sparks(), 0);
    made.sparks.begin();
    made.model <- SQModel("soak-model");
    made.model.loadModel(frame % 2 == 0 ? "model/ball.glb" : "model/box.glb");
    made.light <- SQPointLight("soak-light");
    made.light.create(0.8, 1.3, 0.0, 0.0, 1.0, 0.0);
    made.body <- SQRigidBody("soak-body");
    made.body.createSphere(1.0, { x = 0.0, y = 2.0, z = 0.0 }, 0.25, 1);
    return made;
}

local frame = 0;
local objects = null;
while (true)
{
    objects = null;
    objects = makeFrameObjects(frame);
    frame += 1;
    if (frame % 600 == 0)
        print("soak: frame " + frame + "\n");
    ::suspend();
}
