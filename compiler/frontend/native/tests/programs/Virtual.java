class Animal {
    String name() { return "animal"; }
    String speak() { return name() + " makes a sound"; }
    int legs() { return 4; }
}
class Dog extends Animal {
    String name() { return "dog"; }
    String speak() { return super.speak() + ": woof"; }
}
class Bird extends Animal {
    String name() { return "bird"; }
    int legs() { return 2; }
}
class Puppy extends Dog {
    String name() { return "puppy"; }
}
public class Virtual {
    public static void main(String[] args) {
        Animal[] zoo = {new Animal(), new Dog(), new Bird(), new Puppy()};
        for (int i = 0; i < zoo.length; i++) {
            System.out.println(zoo[i].speak() + " on " + zoo[i].legs() + " legs");
        }
    }
}
