// The demo game: an opening, then a dialogue that is saved and loaded on the way (stage.nut), then a 3D
// scene (scene3d.nut). The scene runs in a coroutine; this script wakes it once a frame and carries out
// its saves and loads.
print("Orvane demo: main.nut started\n");

// Leaves a line in the save folder, so that a run can be told from the outside.
function writeRunLog()
{
    local log = SQFile("demo-run-log");
    local path = GetSavePathRoot() + "demo-run.txt";
    if (log.open(path, 1, 0) != 0)
    {
        print("Orvane demo: cannot write " + path + "\n");
        return;
    }
    log.writeString("The Orvane demo ran.\n", 0);
    // Opening the file again for reading closes the written one, which is when it is saved.
    log.open(path, 0, 0);
}

// Fonts belong to the engine, not to the scene: every run loads them, before a saved scene needs them.
function loadDemoFonts()
{
    local app = SQApp("demo-fonts");
    app.loadSystemFont("dialogue", "IPAexGothic", 30, 400, 10, 0, 0);
    app.loadSystemFont("dialogue-ruby", "IPAexGothic", 14, 400, 10, 0, 0);
    app.loadSystemFont("dialogue-name", "IPAexGothic", 26, 700, 10, 0, 0);
}

// Music under the whole demo, faded in. Without a sound device it plays silently: the engine has said so,
// and the music's own state cannot tell.
function playDemoMusic(music)
{
    if (music.create("sound/bgm.ogg") != 0)
    {
        print("Orvane demo: the music could not be loaded\n");
        return;
    }
    music.setLoop(-1, 0, 0);
    music.setVolume(0.0, 0, 0);
    music.play();
    music.setVolume(0.8, 1500, 0);
}

function sceneMain()
{
    runOpening();
    // A chime as the evening scene settles.
    ::demoChime <- stageMake("SQSound", "demo-chime", function(chime) { chime.load("sound/se.wav"); });
    ::demoChime.play();
    runDialogue();
    runScene3D();
}

Import("stage.nut");
Import("opening.nut");
Import("dialogue.nut");
Import("scene3d.nut");

writeRunLog();
loadDemoFonts();

// The frame being run, counted from the demo's first across the soft reset of the load: the reset runs at
// the end of the frame that asked for it.
local frame = 1;
local loadAskedIn = stageTakeLoadMark();
if (loadAskedIn > 0)
{
    frame = loadAskedIn + 1;
    // A save that cannot be read starts the demo again from the beginning.
    if (!stageLoad(frame))
    {
        SQDes("demo-des").reset();
        while (true)
            ::suspend();
    }
}
else
{
    ::demoMusic <- stageMake("SQSound", "demo-music", playDemoMusic);
    ::scene <- newthread(sceneMain);
    ::scene.call();
}

// Only what this run saved is loaded again.
local saved = false;
while (true)
{
    ::suspend();
    frame += 1;
    if (::scene.getstatus() != "suspended")
        break;
    // Cleared first: the save must not hold the request that made it.
    local request = ::stageRequest;
    ::stageRequest = null;
    if (request == "save")
        saved = stageSave(frame);
    else if (request == "load" && saved && stageLoadAfterReset(frame))
    {
        while (true)
            ::suspend();
    }
    ::scene.wakeup();
}

// The last picture stays for three seconds, then the music fades out for one.
for (local wait = 0; wait < 240; wait += 1)
{
    if (wait == 180)
        ::demoMusic.setVolume(0.0, 1000, 0);
    ::suspend();
    frame += 1;
}
print("Orvane demo: main.nut finished after " + frame + " frames\n");

// Quit the way a game does, at the end of this frame; a main script that just ended would show the engine's
// error box.
::demoApp <- SQApp("demo-app");
::demoApp.exit();
while (true)
    ::suspend();
